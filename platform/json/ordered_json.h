#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// A JSON object that keeps its keys in insertion order when written as text. QJsonObject sorts its keys,
// but documents such as the settings record and the status object are read by people and by peers in
// a fixed order.
class OrderedJsonObject {
public:
    using Entry = std::pair<QString, QJsonValue>;

    // Appends the key, or replaces its value in place when it is already there.
    void insert(const QString& key, const QJsonValue& value);
    void insert(const QString& key, const OrderedJsonObject& value);

    QJsonValue value(const QString& key) const;
    bool contains(const QString& key) const;
    qsizetype size() const { return m_entries.size(); }
    QStringList keys() const;
    const QList<Entry>& entries() const { return m_entries; }

    QJsonObject toObject() const;
    QByteArray toJson() const;

private:
    QList<Entry> m_entries;
    QList<std::pair<QString, QByteArray>> m_nested; // ordered objects, already written
};

// Compact JSON text of a single value.
QByteArray jsonValueText(const QJsonValue& value);

// A value read as text: texts as they are, numbers and flags in their JSON spelling (a number is taken like
// the same digits sent as text), other values as compact JSON; none for a missing or null value.
std::optional<QString> jsonValueAsText(const QJsonValue& value);
