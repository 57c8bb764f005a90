/*
 * Reads a paired remote from JSON without rejecting the object: a field that is missing or of an
 * unfit type leaves a default. Identifier and name are accepted in any JSON type and turned into
 * text.
 */
#include "app/services/paired_remote_info.h"

#include "platform/json/ordered_json.h"

#include <QJsonValue>
#include <QLocale>
#include <QVariant>

namespace {

// Any JSON value as text: texts as they are, numbers and flags in their JSON spelling.
std::optional<QString> anyText(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        // Whole numbers are printed from their 64-bit value: as a double, 9007199254740993 would
        // turn into 9007199254740992.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return QString::number(value.toInteger());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    return QString::fromUtf8(jsonValueText(value));
}

} // namespace

PairedRemoteInfo PairedRemoteInfo::fromJson(const QJsonObject& json) {
    PairedRemoteInfo info;
    info.id = anyText(json.value(QStringLiteral("id"))).value_or(QString());
    info.name = anyText(json.value(QStringLiteral("name"))).value_or(QStringLiteral("Pult"));
    const QJsonValue pairedAt = json.value(QStringLiteral("pairedAt"));
    if (pairedAt.isString()) {
        const QDateTime parsed = QDateTime::fromString(pairedAt.toString(), Qt::ISODateWithMs);
        if (parsed.isValid())
            info.pairedAt = parsed;
    }
    // Compares type as well as value, so the number 1 or the text "true" does not count as
    // current.
    info.current = json.value(QStringLiteral("current")) == QJsonValue(true);
    return info;
}
