/*
 * Reads and writes the one-line text with which a TV answers a search. parse splits a received
 * text at "|" and lets a usable sender address replace the one in the text; reply builds the same
 * form and gives the name only the bytes left after address and port. Both cut names through one
 * helper, parse by UTF-16 units and reply by UTF-8 bytes.
 */
#include "app/model/discovered_tv.h"

#include "app/model/lan_address.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// The longest start of text that is whole characters and at most maxUnits UTF-16 units (or, with
// utf8Bytes, at most that many bytes once encoded).
QString wholeCharactersPrefix(const QString& text, qsizetype maxUnits, qsizetype maxUtf8Bytes) {
    qsizetype units = 0;
    qsizetype bytes = 0;
    while (units < text.size()) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(units), text.at(units + 1))
                                   : char32_t(text.at(units).unicode());
        const qsizetype encoded = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // Both limits are tested before a character is taken, so the result can fall short of
        // them: with 3 bytes left, a 4-byte character ends the text.
        if (units + width > maxUnits || bytes + encoded > maxUtf8Bytes)
            break;
        units += width;
        bytes += encoded;
    }
    return text.left(units);
}

} // namespace

std::optional<DiscoveredTv> DiscoveredTv::parse(const QString& text, const QString& sourceAddress) {
    if (!text.startsWith(kReplyPrefix))
        return std::nullopt;
    // split returns at least one part, so at(0) holds even when nothing follows the prefix.
    const QStringList parts = text.mid(kReplyPrefix.size()).trimmed().split(QLatin1Char('|'));

    DiscoveredTv tv;
    tv.address = parts.at(0).trimmed();
    const QString name = parts.size() > 1 ? parts.at(1).trimmed() : QString();
    tv.name = name.isEmpty()
                  ? QStringLiteral("TV")
                  : wholeCharactersPrefix(name, kNameMaxChars, std::numeric_limits<qsizetype>::max());
    if (parts.size() > 2) {
        bool ok = false;
        const int port = parts.at(2).trimmed().toInt(&ok);
        // Text that is not a whole number leaves kDefaultPort in place.
        if (ok)
            tv.port = port;
    }
    if (!sourceAddress.isEmpty() && LanAddress::isUsable(sourceAddress))
        tv.address = sourceAddress;
    if (tv.address.isEmpty())
        return std::nullopt;
    return tv;
}

QByteArray DiscoveredTv::reply(const QString& address, const QString& name, int port) {
    const QByteArray head = (kReplyPrefix + address + QLatin1Char('|')).toUtf8();
    const QByteArray tail = '|' + QByteArray::number(port);
    const qsizetype room = std::max<qsizetype>(0, kReplyMaxBytes - head.size() - tail.size());
    return head + wholeCharactersPrefix(name, name.size(), room).toUtf8() + tail;
}
