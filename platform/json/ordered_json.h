#pragma once

#include "platform/platform_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class OrderedJsonArray;

// A JSON object that keeps its keys in insertion order when written as text. QJsonObject sorts its keys,
// but documents such as the settings record and the status object are read by people and by peers in
// a fixed order.
class KELMOR_PLATFORM_EXPORT OrderedJsonObject {
public:
    using Entry = std::pair<QString, QJsonValue>;

    // Appends the key, or replaces its value in place when it is already there.
    void insert(const QString& key, const QJsonValue& value);
    void insert(const QString& key, const OrderedJsonObject& value);
    void insert(const QString& key, const OrderedJsonArray& value);

    QJsonValue value(const QString& key) const;
    bool contains(const QString& key) const;
    qsizetype size() const { return m_entries.size(); }
    QStringList keys() const;
    const QList<Entry>& entries() const { return m_entries; }

    QJsonObject toObject() const;
    QByteArray toJson() const;

private:
    // Stores value and keeps text as what is written for it.
    void insertWritten(const QString& key, const QJsonValue& value, const QByteArray& text);

    QList<Entry> m_entries;
    QList<std::pair<QString, QByteArray>> m_nested; // ordered objects and arrays, already written
};

// Compact JSON text of a single value.
KELMOR_PLATFORM_EXPORT QByteArray jsonValueText(const QJsonValue& value);

// A value read where text is expected, the one rule for every reader: a text as it is; true/false; an
// integer (Qt's parser keeps every whole number that fits 64 bits as one) as its digits, so a number is
// taken like the same digits sent as text; any other number in its shortest form, where a whole one keeps
// ".0"; an array or object as compact JSON; none for a missing or null value.
KELMOR_PLATFORM_EXPORT std::optional<QString> jsonValueAsText(const QJsonValue& value);
