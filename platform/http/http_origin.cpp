#include "platform/http/http_origin.h"

#include <QHostAddress>
#include <QHostInfo>

#include <algorithm>

namespace http_origin {

namespace {

bool isPort(QByteArrayView digits) {
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name or address of a Host field without its port; an empty view when the field is malformed.
QByteArrayView hostPart(QByteArrayView field) {
    field = field.trimmed();
    if (field.startsWith('[')) {
        const qsizetype end = field.indexOf(']');
        if (end < 0)
            return {};
        const QByteArrayView rest = field.sliced(end + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && isPort(rest.sliced(1))))
            return {};
        return field.sliced(1, end - 1);
    }
    const qsizetype colon = field.lastIndexOf(':');
    if (colon >= 0 && field.indexOf(':') == colon) {
        if (!isPort(field.sliced(colon + 1)))
            return {};
        return field.first(colon);
    }
    return field; // a name, or an IPv6 address without its brackets
}

template <typename Names> bool isOwnHostOf(QByteArrayView hostField, const Names& names) {
    const QByteArrayView host = hostPart(hostField);
    if (host.isEmpty())
        return false;
    const QString text = QString::fromLatin1(host);
    if (QHostAddress address; address.setAddress(text))
        return true;
    const QString name = text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QStringList own = names();
    return std::any_of(own.cbegin(), own.cend(), [&name](const QString& one) {
        return !one.isEmpty() && name.compare(one, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

bool isOwnHost(QByteArrayView hostField, const QStringList& names) {
    return isOwnHostOf(hostField, [&names] { return names; });
}

bool isOwnHost(QByteArrayView hostField) {
    // The host name is asked for only when the field names one: it may change while we run.
    return isOwnHostOf(hostField, [] { return localNames(); });
}

QStringList localNames() {
    const QString host = QHostInfo::localHostName();
    if (host.isEmpty())
        return {};
    return {host, host + QStringLiteral(".local")};
}

bool isMediaType(QByteArrayView contentType, QByteArrayView mediaType) {
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArrayView type = (semicolon < 0 ? contentType : contentType.first(semicolon)).trimmed();
    return QLatin1String(type).compare(QLatin1String(mediaType), Qt::CaseInsensitive) == 0;
}

} // namespace http_origin
