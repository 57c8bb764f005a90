/*
 * Turns an order as the POS server sends it into an Order, and an Order into JSON. fromServerJson
 * finds each member with posValue and converts it with helpers that mostly fall back to a default
 * on bad input; an orderId that is present but not a number throws instead. Times are held in UTC,
 * and toJson writes the creation time as local time.
 */
#include "app/providers/order.h"

#include "platform/log/log.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// kelmorOrderTypeFromJson searches this list, so a type left out here is not recognised even when
// it has a code and a name.
constexpr std::array kAllTypes{KelmorOrderType::table, KelmorOrderType::takeAway, KelmorOrderType::deliver,
                               KelmorOrderType::hall};

// Truncates toward zero, saturating at the ends of int instead of overflowing.
int truncatedInt(double value) {
    // NaN would pass both range tests below, as its comparisons are false, and converting it to
    // int is undefined.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // The limits are tested before the cast because an out-of-range conversion is undefined: 3e9
    // gives 2147483647, while -2.7 simply gives -2.
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

std::optional<QDateTime> parseDate(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Qt reads a text without a zone as local time, so this shifts it by the machine's offset; a
    // text ending in "Z" keeps its clock reading.
    return parsed.toUTC();
}

// Lower-cases first and then drops everything but a to z, so "Take-Away", "TAKE_AWAY" and
// "takeAway" all become "takeaway".
QString lettersOnly(const QString& text) {
    QString out;
    for (const QChar c : text.toLower()) {
        if (c >= u'a' && c <= u'z')
            out.append(c);
    }
    return out;
}

} // namespace

int kelmorOrderTypeCode(KelmorOrderType type) {
    switch (type) {
    case KelmorOrderType::table:
        return 0;
    case KelmorOrderType::takeAway:
        return 1;
    case KelmorOrderType::deliver:
        return 2;
    case KelmorOrderType::hall:
        // The codes skip 3, so kelmorOrderTypeFromJson finds no type for a 3 and reads it as
        // table.
        return 4;
    }
    return 0;
}

QString kelmorOrderTypeName(KelmorOrderType type) {
    switch (type) {
    case KelmorOrderType::table:
        return QStringLiteral("table");
    case KelmorOrderType::takeAway:
        return QStringLiteral("takeAway");
    case KelmorOrderType::deliver:
        return QStringLiteral("deliver");
    case KelmorOrderType::hall:
        return QStringLiteral("hall");
    }
    return QStringLiteral("table");
}

KelmorOrderType kelmorOrderTypeFromJson(const QJsonValue& value) {
    if (value.isDouble()) {
        const int code = truncatedInt(value.toDouble());
        for (const auto type : kAllTypes) {
            if (kelmorOrderTypeCode(type) == code)
                return type;
        }
        debugLog(QStringLiteral("Noma'lum buyurtma turi: %1 — «stol» deb olindi").arg(posText(value)));
        return KelmorOrderType::table;
    }
    if (value.isString()) {
        const QString normalized = lettersOnly(value.toString());
        for (const auto type : kAllTypes) {
            if (kelmorOrderTypeName(type).toLower() == normalized)
                return type;
        }
        debugLog(QStringLiteral("Noma'lum buyurtma turi: \"%1\" — «stol» deb olindi").arg(value.toString()));
        return KelmorOrderType::table;
    }
    // A missing, null or otherwise typed value means table too, but without a log line.
    return KelmorOrderType::table;
}

QJsonValue posValue(const QJsonObject& object, const char* camelKey) {
    const QString camel = QString::fromLatin1(camelKey);
    const QJsonValue value = object.value(camel);
    // A null member counts as missing, so the lookup goes on to the capitalised key: "orderId",
    // then "OrderId". The empty-key test keeps at(0) below valid.
    if ((!value.isUndefined() && !value.isNull()) || camel.isEmpty())
        return value;
    return object.value(camel.at(0).toUpper() + camel.mid(1));
}

QString posText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without a fraction, as the POS server's own text form does.
        if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        // Fractions and magnitudes from 2^53 upwards come here. 17 significant digits identify a
        // double exactly, at the price that 0.1 prints as 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

Order Order::fromServerJson(const QJsonObject& json, const QDateTime& now) {
    const bool ready = posValue(json, "isReady") == QJsonValue(true);

    Order order;
    const QJsonValue id = posValue(json, "orderId");
    // A missing or null id keeps the default of Order, while a text such as "12" throws, so
    // callers must be ready for std::invalid_argument.
    if (id.isDouble())
        order.orderId = truncatedInt(id.toDouble());
    else if (!id.isUndefined() && !id.isNull())
        throw std::invalid_argument("orderId son emas: " + posText(id).toStdString());

    order.orderNumber = posText(posValue(json, "orderNumber"));
    order.orderType = kelmorOrderTypeFromJson(posValue(json, "orderType"));
    const QDateTime nowUtc = now.toUTC();
    order.created = parseDate(posValue(json, "created")).value_or(nowUtc);
    // An order still in preparation gets no readyAt, even if the JSON carries a beingReadyAt.
    if (ready)
        order.readyAt = parseDate(posValue(json, "beingReadyAt")).value_or(nowUtc);
    order.status = ready ? OrderStatus::ready : OrderStatus::preparing;
    return order;
}

Order Order::copyWith(bool clearReadyAt, std::optional<QDateTime> newReadyAt,
                      std::optional<OrderStatus> newStatus) const {
    Order copy = *this;
    // An empty newReadyAt means "keep the old time", so removing it needs a flag of its own, which
    // wins when both are given.
    if (clearReadyAt)
        copy.readyAt.reset();
    else if (newReadyAt)
        copy.readyAt = std::move(newReadyAt);
    if (newStatus)
        copy.status = *newStatus;
    return copy;
}

OrderedJsonObject Order::toJson() const {
    OrderedJsonObject json;
    json.insert(QStringLiteral("orderId"), orderId);
    json.insert(QStringLiteral("orderNumber"), orderNumber);
    json.insert(QStringLiteral("isReady"), isReady());
    json.insert(QStringLiteral("orderType"), kelmorOrderTypeCode(orderType));
    // Qt adds no offset to local time in this format, so a reader must know that the text is in
    // this machine's zone.
    json.insert(QStringLiteral("created"), created.toLocalTime().toString(Qt::ISODateWithMs));
    return json;
}
