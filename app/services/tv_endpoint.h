#pragma once

#include <QString>

// The TV one call of the remote talks to, fixed when the call starts: its address, its control port and
// the token the call is sent with. Whatever the person selects while the call is out, the call stays
// with this TV: its answer, a 401's forgotten token and a pairing's new token all belong to it.
struct TvEndpoint {
    static constexpr int kDefaultPort = 17820;

    QString address; // trimmed; empty means no TV
    int port = kDefaultPort;
    QString token; // empty when the remote is not paired with the TV

    bool hasTv() const { return !address.isEmpty(); }
    bool operator==(const TvEndpoint&) const = default;
};
