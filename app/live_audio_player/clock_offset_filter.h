#pragma once

#include "app/app_export.h"

#include <QtGlobal>

#include <deque>
#include <optional>

// The offset of a broadcast's clock from this TV's, from time exchanges: the TV notes when it asked and
// when the answer came, the broadcast answers its own time. Every exchange bounds the offset (the answer
// was made no earlier than the question left and no later than it came back); the offset is the middle of
// the tightest bounds over the latest exchanges, so slow ones (an answer that waited on either way) never
// move it. Should the bounds cross (a clock stepped), the median of the quickest few decides.
// On a link that queues (a busy Wi-Fi, a loaded switch) few exchanges get through near the quickest, and
// which of them fall into a short window decides the offset: forty of them left it wandering by ±2.5 ms
// on a link of 20 ± 10 ms. So many are kept, at a quick pace (see the clock exchange's interval): twenty
// seconds of them, short enough that two clocks' drift moves the offset by a fraction of a millisecond.
class KELMOR_APP_EXPORT ClockOffsetFilter {
public:
    static constexpr int kKept = 200;
    static constexpr int kBest = 4;

    struct Exchange {
        qint64 offsetUs = 0;    // broadcast clock minus this TV's clock
        qint64 roundTripUs = 0; // as the TV measured it
        qint64 lowerUs = 0;     // the offset is at least this (the answer came back at the latest then)
        qint64 upperUs = 0;     // and at most this (the answer was made no earlier than the question)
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
