/*
 * Turns a TV's reply to a search into an address, name and port, filling in defaults for a missing
 * name or port; only a wrong prefix or the lack of any address makes it return nothing.
 */
#include "app/services/discovered_tv.h"

#include "app/services/network_service.h"

#include <QStringList>

std::optional<DiscoveredTv> DiscoveredTv::parse(const QString& text, const QString& sourceAddress) {
    if (!text.startsWith(kReplyPrefix))
        return std::nullopt;
    const QStringList parts = text.mid(kReplyPrefix.size()).trimmed().split(QLatin1Char('|'));

    DiscoveredTv tv;
    // split returns at least one part even for empty text, so at(0) is valid.
    tv.address = parts.at(0).trimmed();
    const QString name = parts.size() > 1 ? parts.at(1).trimmed() : QString();
    tv.name = name.isEmpty() ? QStringLiteral("TV") : name;
    if (parts.size() > 2) {
        bool ok = false;
        const int port = parts.at(2).trimmed().toInt(&ok);
        if (ok)
            tv.port = port;
    }
    if (!sourceAddress.isEmpty() && NetworkService::isUsable(sourceAddress))
        tv.address = sourceAddress;
    if (tv.address.isEmpty())
        return std::nullopt;
    return tv;
}
