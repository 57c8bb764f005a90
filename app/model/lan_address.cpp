/*
 * Judges addresses by the text they begin with, without parsing or resolving them, so an empty
 * string counts as usable.
 */
#include "app/model/lan_address.h"

namespace LanAddress {

bool isUsable(const QString& address) {
    return !address.startsWith(QLatin1String("127.")) && !address.startsWith(QLatin1String("169.254."));
}

bool isLoopbackHost(const QString& host) {
    const QString text = host.trimmed().toLower();
    return text == QLatin1String("localhost") || text.startsWith(QLatin1String("127."));
}

} // namespace LanAddress
