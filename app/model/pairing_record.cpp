/*
 * Rebuilds the pairing state from its stored JSON text. readPairingRecord checks the shape of the
 * document, reads the PIN and passes each object in "remotes" to readRemote, which fills in
 * defaults or drops an entry without a token. Tokens held in the clear become digests on the way,
 * and hadClearTokens tells the caller so. A wrong shape sets error; a missing PIN gives no state
 * and leaves error as it was.
 */
#include "app/model/pairing_record.h"

#include "platform/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A stored remote, or none when it carries no token. Older records hold the token in the clear.
std::optional<PairedRemote> readRemote(const QJsonObject& item, int position, const QDateTime& now,
                                       bool& clearToken) {
    PairedRemote remote;
    remote.tokenSha256 = jsonValueAsText(item.value(QStringLiteral("tokenSha256"))).value_or(QString());
    if (remote.tokenSha256.isEmpty()) {
        const QString token = jsonValueAsText(item.value(QStringLiteral("token"))).value_or(QString());
        if (token.isEmpty())
            return std::nullopt;
        // Hashing brings an older entry to the form newer records store, so later code meets
        // digests only.
        remote.tokenSha256 = tokenDigest(token);
        // Set here and not reset for later entries, so one old entry marks the whole record.
        clearToken = true;
    }
    const QJsonValue id = item.value(QStringLiteral("id"));
    // position is the index in the stored array, with skipped entries counted: an entry without an
    // id at index 2 becomes "legacy-2".
    remote.id = jsonValueAsText(id).value_or(QStringLiteral("legacy-%1").arg(position));
    const QJsonValue name = item.value(QStringLiteral("name"));
    remote.name = jsonValueAsText(name).value_or(QStringLiteral("Pult"));
    const QDateTime pairedAt =
        QDateTime::fromString(item.value(QStringLiteral("pairedAt")).toString(), Qt::ISODateWithMs);
    remote.pairedAt = pairedAt.isValid() ? pairedAt.toLocalTime() : now;
    return remote;
}

} // namespace

std::optional<StoredPairingRecord> readPairingRecord(const QString& text, const QDateTime& now,
                                                     QString& error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = QStringLiteral("JSON obyekt emas");
        return std::nullopt;
    }
    const QJsonObject record = document.object();
    const QJsonValue remotes = record.value(QStringLiteral("remotes"));
    // A missing or null list is accepted and read as empty by toArray below.
    if (!remotes.isUndefined() && !remotes.isNull() && !remotes.isArray()) {
        error = QStringLiteral("\"remotes\" ro'yxat emas");
        return std::nullopt;
    }
    StoredPairingRecord stored;
    stored.state.pin = jsonValueAsText(record.value(QStringLiteral("pin"))).value_or(QString());
    const QJsonArray items = remotes.toArray();
    for (int i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject())
            continue;
        if (auto remote = readRemote(items.at(i).toObject(), i, now, stored.hadClearTokens))
            stored.state.remotes.append(*remote);
    }
    if (stored.state.pin.isEmpty())
        return std::nullopt;
    return stored;
}
