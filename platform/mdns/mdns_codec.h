#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

struct MdnsQuestion {
    QString name;                 // "kelmor-pos.local", without the trailing dot
    quint16 type = 1;             // MdnsCodec::typeA
    bool unicastResponse = false; // the "QU" bit: the asker wants the answer sent to it directly
};

struct MdnsARecord {
    QString name;
    QHostAddress address; // IPv4
    quint32 ttl = 120;
    bool cacheFlush = true; // the record is the whole set for that name
};

struct MdnsQuery {
    quint16 id = 0;
    QList<MdnsQuestion> questions;
};

struct MdnsResponse {
    quint16 id = 0;
    QList<MdnsQuestion> questions; // echoed only in answers to one-shot queries sent from another port
    QList<MdnsARecord> records;    // A records of the answer and additional sections; other types skipped
};

// The small part of DNS that multicast name lookup needs: one A question out, A answers back.
// Decoding never trusts the datagram: bad lengths, looping compression pointers and truncation give none.
// Its functions are exported one by one: in an exported class, a Windows build would import the constants
// from the DLL where a test takes their address.
class MdnsCodec {
public:
    static constexpr quint16 port = 5353;
    static constexpr quint16 typeA = 1;
    static constexpr quint16 typeAny = 255;
    static constexpr quint16 classIn = 1;
    static QHostAddress groupAddress() { return QHostAddress(QStringLiteral("224.0.0.251")); }

    KELMOR_PLATFORM_EXPORT static QByteArray encodeQuery(const QString& name, quint16 id = 0,
                                                         bool unicastResponse = false);
    KELMOR_PLATFORM_EXPORT static std::optional<MdnsQuery> decodeQuery(QByteArrayView datagram);

    KELMOR_PLATFORM_EXPORT static QByteArray encodeResponse(const MdnsResponse& response);
    KELMOR_PLATFORM_EXPORT static std::optional<MdnsResponse> decodeResponse(QByteArrayView datagram);

    // DNS names compare without regard to ASCII case and to a trailing dot.
    KELMOR_PLATFORM_EXPORT static bool sameName(const QString& a, const QString& b);
};
