/*
 * Builds JSON text in insertion order by keeping two lists: the entries as Qt values and, for
 * nested ordered objects and arrays, the text each had when it was inserted. toJson walks the
 * entries and prefers that stored text, because the Qt value of a nested object has already lost
 * its key order. Later changes to the nested source therefore do not show here. The two free
 * functions turn single values into text.
 */
#include "platform/json/ordered_json.h"

#include "platform/json/ordered_json_array.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QVariant>

#include <cmath>

QByteArray jsonValueText(const QJsonValue& value) {
    // QJsonDocument only writes arrays and objects: write a one-element array and take its content.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The compact form of a one-element array is the value between two brackets: 5 is written as
    // "[5]" and comes back as "5".
    return wrapped.mid(1, wrapped.size() - 2);
}

void OrderedJsonObject::insert(const QString& key, const QJsonValue& value) {
    // Forget the text of an earlier nested value under this key, or toJson would write it in place
    // of the new value.
    for (auto& nested : m_nested) {
        if (nested.first == key) {
            nested.second.clear();
            break;
        }
    }
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

void OrderedJsonObject::insert(const QString& key, const OrderedJsonObject& value) {
    insertWritten(key, QJsonValue(value.toObject()), value.toJson());
}

void OrderedJsonObject::insert(const QString& key, const OrderedJsonArray& value) {
    insertWritten(key, QJsonValue(value.toArray()), value.toJson());
}

void OrderedJsonObject::insertWritten(const QString& key, const QJsonValue& value, const QByteArray& text) {
    // This must come first: insert clears the stored text of the key, so text saved before it
    // would be lost.
    insert(key, value);
    for (auto& nested : m_nested) {
        if (nested.first == key) {
            nested.second = text;
            return;
        }
    }
    m_nested.append({key, text});
}

QJsonValue OrderedJsonObject::value(const QString& key) const {
    for (const auto& entry : m_entries) {
        if (entry.first == key)
            return entry.second;
    }
    // contains relies on Undefined meaning "no such key"; a stored null still counts as present.
    return QJsonValue(QJsonValue::Undefined);
}

bool OrderedJsonObject::contains(const QString& key) const {
    return !value(key).isUndefined();
}

QStringList OrderedJsonObject::keys() const {
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        result.append(entry.first);
    return result;
}

QJsonObject OrderedJsonObject::toObject() const {
    QJsonObject object;
    for (const auto& entry : m_entries)
        object.insert(entry.first, entry.second);
    return object;
}

QByteArray OrderedJsonObject::toJson() const {
    QByteArray out("{");
    bool first = true;
    for (const auto& entry : m_entries) {
        if (!first)
            out += ',';
        first = false;
        out += jsonValueText(entry.first);
        out += ':';
        QByteArray nestedText;
        for (const auto& nested : m_nested) {
            if (nested.first == entry.first)
                nestedText = nested.second;
        }
        // Empty means a plain value: a written object or array has at least its two brackets.
        out += nestedText.isEmpty() ? jsonValueText(entry.second) : nestedText;
    }
    out += '}';
    return out;
}

std::optional<QString> jsonValueAsText(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) {
        // Qt keeps a number written without fraction or exponent as a 64-bit integer.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return QString::number(value.toInteger());
        const double d = value.toDouble();
        QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
        // Text with an exponent is left alone, since "1e+20" with ".0" added would no longer be a
        // number.
        if (std::isfinite(d) && d == std::trunc(d) && !text.contains(u'e'))
            text += QStringLiteral(".0");
        return text;
    }
    return QString::fromUtf8(jsonValueText(value));
}
