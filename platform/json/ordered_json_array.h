#pragma once

#include "platform/json/ordered_json.h"
#include "platform/platform_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>

// A JSON array whose ordered objects keep their key order when written as text.
class KELMOR_PLATFORM_EXPORT OrderedJsonArray {
public:
    void append(const QJsonValue& value);
    void append(const OrderedJsonObject& value);
    void append(const OrderedJsonArray& value);

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }

    QJsonArray toArray() const { return m_array; }
    QByteArray toJson() const;

private:
    QJsonArray m_array;
    QList<QByteArray> m_items; // each element already written
};
