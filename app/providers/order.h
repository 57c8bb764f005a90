#pragma once

#include "app/app_export.h"
#include "platform/json/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

enum class OrderStatus { preparing, ready };

// The POS server's order kinds with their wire codes; there is no code 3.
enum class KelmorOrderType { table, takeAway, deliver, hall };

int kelmorOrderTypeCode(KelmorOrderType type);
QString kelmorOrderTypeName(KelmorOrderType type);
// Never fails: a value that names no type gives `table` (numbers and texts with a log line).
KELMOR_APP_EXPORT KelmorOrderType kelmorOrderTypeFromJson(const QJsonValue& value);

// Reads POS JSON tolerantly: the camel-case key first, the Pascal-case one when that is missing or null.
KELMOR_APP_EXPORT QJsonValue posValue(const QJsonObject& object, const char* camelKey);
// The text form of a POS value: a number 57 gives "57", a missing value "".
KELMOR_APP_EXPORT QString posText(const QJsonValue& value);

// One order as the board shows it.
struct KELMOR_APP_EXPORT Order {
    int orderId = 0;
    QString orderNumber;
    OrderStatus status = OrderStatus::preparing;
    KelmorOrderType orderType = KelmorOrderType::table;
    // Moments kept in UTC and shown in local time: comparing local times costs a time-zone lookup each
    // time, which a board of 300 orders sorted on every initial list cannot afford.
    QDateTime created;
    std::optional<QDateTime> readyAt;

    bool isReady() const { return status == OrderStatus::ready; }

    bool operator==(const Order&) const = default;

    // Reads one order object of the POS server; `now` (best given in UTC) stands in for dates it lacks.
    // Throws std::invalid_argument when the id is present but not a number.
    static Order fromServerJson(const QJsonObject& json, const QDateTime& now);

    Order copyWith(bool clearReadyAt, std::optional<QDateTime> readyAt = std::nullopt,
                   std::optional<OrderStatus> status = std::nullopt) const;

    OrderedJsonObject toJson() const;
};
