/*
 * Keeps each element both as a Qt value and as text written on append, so toJson only joins texts
 * and nested key order survives.
 */
#include "platform/json/ordered_json_array.h"

void OrderedJsonArray::append(const QJsonValue& value) {
    m_array.append(value);
    m_items.append(jsonValueText(value));
}

void OrderedJsonArray::append(const OrderedJsonObject& value) {
    m_array.append(value.toObject());
    m_items.append(value.toJson());
}

void OrderedJsonArray::append(const OrderedJsonArray& value) {
    m_array.append(value.toArray());
    m_items.append(value.toJson());
}

QByteArray OrderedJsonArray::toJson() const {
    return '[' + m_items.join(',') + ']';
}
