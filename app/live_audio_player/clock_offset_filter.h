#pragma once

#include "app/app_export.h"

#include <QtGlobal>

#include <deque>
#include <optional>

// The offset of a broadcast's clock from this TV's, from time exchanges: the TV notes when it asked and
// when the answer came, the broadcast answers its own time. An exchange that took long says little (the
// answer may have waited on either way), so the offset is the median of the quickest few of the latest.
class KELMOR_APP_EXPORT ClockOffsetFilter {
public:
    static constexpr int kKept = 12;
    static constexpr int kBest = 4;

    struct Exchange {
        qint64 offsetUs = 0;    // broadcast clock minus this TV's clock
        qint64 roundTripUs = 0; // as the TV measured it
    };

    // One exchange: asked at sentUs, answered remoteUs, the answer here at receivedUs (this TV's clock).
    // An answer that came before it was asked is ignored.
    void add(qint64 sentUs, qint64 remoteUs, qint64 receivedUs);
    void clear() { m_exchanges.clear(); }

    // Broadcast clock minus this TV's clock; none before the first exchange.
    std::optional<qint64> offsetUs() const;
    // The quickest round trip among the kept exchanges.
    std::optional<qint64> bestRoundTripUs() const;
    int size() const { return int(m_exchanges.size()); }

private:
    std::deque<Exchange> m_exchanges;
};
