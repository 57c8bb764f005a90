#pragma once

#include "app/app_export.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// A TV that answered a search. Equal when the addresses are equal; name and port do not count.
struct KELMOR_APP_EXPORT DiscoveredTv {
    static constexpr int kDefaultPort = 17820;
    static inline const QString kReplyPrefix = QStringLiteral("KELMOR_TV_HERE:");

    QString address;
    QString name;
    int port = kDefaultPort;

    // A reply "KELMOR_TV_HERE:address|name|port" received from sourceAddress. A usable source address
    // wins over the text's, which can be stale or empty; a reply from loopback keeps the text's.
    static std::optional<DiscoveredTv> parse(const QString& text, const QString& sourceAddress);

    bool operator==(const DiscoveredTv& other) const { return address == other.address; }
};

inline size_t qHash(const DiscoveredTv& tv, size_t seed = 0) {
    return qHash(tv.address, seed);
}
