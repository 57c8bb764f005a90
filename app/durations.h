#pragma once

#include <chrono>
#include <vector>

// Every fixed duration of the system in one place. The context owns a copy, so a test can shorten any
// of them before the service that uses it is created.
struct Durations {
    using ms = std::chrono::milliseconds;

    ms preferencesOpenLimit{5000};

    // Order feed
    ms orderExpirySweep{10000}; // how often ready orders past their timeout are dropped
    ms hubStartLimit{25000};    // one transport's try to start the hub connection
    ms hubRetryDelay{15000};    // after a failed connect or a closed connection
    std::vector<ms> hubReconnectDelays{ms{0}, ms{2000}, ms{5000}, ms{10000}, ms{20000}, ms{30000}};
    ms serverSearchInterval{30000}; // periodic POS server search while serving
    ms mdnsCollect{4000};           // answers to the one mDNS query
    ms resolverLimit{2000};         // system resolver lookup of the POS host name
    ms hubProbeLimit{3000};         // negotiation probe of one candidate address
};
