/*
 * Decides whether the pairing code may be shown and writes the pin and paired remotes as JSON
 * text, holding token digests instead of tokens. The free functions give the time format, the
 * digest and a comparison for secrets.
 */
#include "app/model/tv_auth_state.h"

#include "platform/json/ordered_json.h"

#include <QCryptographicHash>

bool TvAuthState::codeVisible(const QDateTime& now) const {
    // Wins over both rules below, even with no remote paired.
    if (closedByWrongCodes)
        return false;
    if (remotes.isEmpty())
        return true;
    // The end is exclusive: at windowUntil itself the code is hidden.
    return windowUntil && now < *windowUntil;
}

QByteArray TvAuthState::toRecord() const {
    QByteArray items;
    for (const PairedRemote& remote : remotes) {
        OrderedJsonObject item;
        item.insert(QStringLiteral("id"), remote.id);
        item.insert(QStringLiteral("tokenSha256"), remote.tokenSha256);
        item.insert(QStringLiteral("name"), remote.name);
        item.insert(QStringLiteral("pairedAt"), pairingTimeText(remote.pairedAt));
        if (!items.isEmpty())
            items += ',';
        items += item.toJson();
    }
    // The pending request and the window are left out, so neither is restored from a record.
    return "{\"pin\":" + jsonValueText(pin) + ",\"remotes\":[" + items + "]}";
}

QString pairingTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString tokenDigest(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool sameSecret(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    // One differing bit anywhere leaves the result nonzero.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
    return difference == 0;
}
