#pragma once

#include "app/app_export.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// A TV that answered a search. Equal when the addresses are equal; name and port do not count.
struct KELMOR_APP_EXPORT DiscoveredTv {
    static constexpr int kDefaultPort = 17820;
    static inline const QString kReplyPrefix = QStringLiteral("KELMOR_TV_HERE:");
    // A reply is one datagram that a stranger's 18-byte request can ask for: it stays this small, the
    // name cut to fit. A remote keeps no more of a name than this many characters either.
    static constexpr int kReplyMaxBytes = 160;
    static constexpr int kNameMaxChars = 64;

    QString address;
    QString name;
    int port = kDefaultPort;

    // A reply "KELMOR_TV_HERE:address|name|port" received from sourceAddress. A usable source address
    // wins over the text's, which can be stale or empty; a reply from loopback keeps the text's.
    static std::optional<DiscoveredTv> parse(const QString& text, const QString& sourceAddress);
    // The reply a TV sends, at most kReplyMaxBytes of UTF-8: a long name is cut at a character boundary.
    static QByteArray reply(const QString& address, const QString& name, int port);

    bool operator==(const DiscoveredTv& other) const { return address == other.address; }
};

inline size_t qHash(const DiscoveredTv& tv, size_t seed = 0) {
    return qHash(tv.address, seed);
}
