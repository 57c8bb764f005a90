#pragma once

#include "platform/platform_export.h"

#include <QByteArrayView>
#include <QStringList>

// What a server that answers only on the local network takes from a browser: a page loaded from another
// name that resolves to our address must not reach the routes, and no page may send a body a form or a
// simple cross-site request can carry.
namespace http_origin {

// The Host field's name part (a port is allowed) is an IPv4 or IPv6 literal, "localhost", or one of
// names, compared without regard to case; a name's one trailing dot is ignored.
KELMOR_PLATFORM_EXPORT bool isOwnHost(QByteArrayView hostField, const QStringList& names);
// The same with this machine's names of the moment (localNames).
KELMOR_PLATFORM_EXPORT bool isOwnHost(QByteArrayView hostField);

// The names this machine answers to on the local network: its host name and that name under ".local".
KELMOR_PLATFORM_EXPORT QStringList localNames();

// The media type of a Content-Type value, without its parameters, is mediaType (case-blind).
KELMOR_PLATFORM_EXPORT bool isMediaType(QByteArrayView contentType, QByteArrayView mediaType);

} // namespace http_origin
