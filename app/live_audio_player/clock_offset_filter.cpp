#include "app/live_audio_player/clock_offset_filter.h"

#include <algorithm>
#include <vector>

void ClockOffsetFilter::add(qint64 sentUs, qint64 remoteUs, qint64 receivedUs) {
    if (receivedUs < sentUs)
        return;
    const qint64 roundTrip = receivedUs - sentUs;
    // The answer was made halfway through the round trip, as far as this TV can tell.
    m_exchanges.push_back(
        {remoteUs - (sentUs + roundTrip / 2), roundTrip, remoteUs - receivedUs, remoteUs - sentUs});
    while (int(m_exchanges.size()) > kKept)
        m_exchanges.pop_front();
}

std::optional<qint64> ClockOffsetFilter::offsetUs() const {
    if (m_exchanges.empty())
        return std::nullopt;
    // Each exchange bounds the offset: the answer was made after the question left and before it came
    // back. The tightest bounds may come from different exchanges (one quick on the way out, another on
    // the way back), so together they pin the offset closer than any single one.
    qint64 lower = m_exchanges.front().lowerUs;
    qint64 upper = m_exchanges.front().upperUs;
    for (const auto& exchange : m_exchanges) {
        lower = std::max(lower, exchange.lowerUs);
        upper = std::min(upper, exchange.upperUs);
    }
    if (lower <= upper)
        return lower + (upper - lower) / 2;
    // Bounds that cross: a clock stepped within the kept exchanges. The quickest of them decide.
    std::vector<Exchange> quickest(m_exchanges.begin(), m_exchanges.end());
    std::sort(quickest.begin(), quickest.end(),
              [](const Exchange& a, const Exchange& b) { return a.roundTripUs < b.roundTripUs; });
    quickest.resize(std::min<std::size_t>(quickest.size(), kBest));
    std::vector<qint64> offsets;
    for (const auto& exchange : quickest)
        offsets.push_back(exchange.offsetUs);
    std::sort(offsets.begin(), offsets.end());
    const std::size_t n = offsets.size();
    return n % 2 ? offsets[n / 2] : (offsets[n / 2 - 1] + offsets[n / 2]) / 2;
}

std::optional<qint64> ClockOffsetFilter::bestRoundTripUs() const {
    if (m_exchanges.empty())
        return std::nullopt;
    qint64 best = m_exchanges.front().roundTripUs;
    for (const auto& exchange : m_exchanges)
        best = std::min(best, exchange.roundTripUs);
    return best;
}
