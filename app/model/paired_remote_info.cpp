/*
 * Turns one JSON entry of the paired remotes list into a PairedRemoteInfo, filling gaps with
 * defaults instead of rejecting the entry.
 */
#include "app/model/paired_remote_info.h"

#include "platform/json/ordered_json.h"

PairedRemoteInfo PairedRemoteInfo::fromJson(const QJsonObject& json) {
    PairedRemoteInfo info;
    info.id = jsonValueAsText(json.value(QStringLiteral("id"))).value_or(QString());
    info.name = jsonValueAsText(json.value(QStringLiteral("name"))).value_or(QStringLiteral("Pult"));
    const QJsonValue pairedAt = json.value(QStringLiteral("pairedAt"));
    if (pairedAt.isString()) {
        const QDateTime parsed = QDateTime::fromString(pairedAt.toString(), Qt::ISODateWithMs);
        if (parsed.isValid())
            info.pairedAt = parsed;
    }
    // Only a JSON true counts: a missing member, 1 or "true" leaves it false.
    info.current = json.value(QStringLiteral("current")) == QJsonValue(true);
    return info;
}
