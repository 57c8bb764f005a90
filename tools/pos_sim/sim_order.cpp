/*
 * Turns an order into the JSON objects sent to clients: toJson() gives the whole order,
 * statusJson() a shorter form for status changes.
 */
#include "tools/pos_sim/sim_order.h"

QString simOrderTypeName(SimOrderType type) {
    switch (type) {
    case SimOrderType::table:
        return QStringLiteral("table");
    case SimOrderType::takeAway:
        return QStringLiteral("takeAway");
    case SimOrderType::deliver:
        return QStringLiteral("deliver");
    case SimOrderType::hall:
        return QStringLiteral("hall");
    }
    return {};
}

namespace {
// With the offset, as a POS on local time writes it.
QString isoText(const QDateTime& time) {
    // Qt writes a local time without its offset, so it is first converted to a fixed-offset one:
    // noon at two hours ahead of UTC then ends in +02:00.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}
} // namespace

QJsonObject SimOrder::toJson() const {
    QJsonObject object{
        {QStringLiteral("orderId"), orderId},
        {QStringLiteral("orderNumber"), orderNumber},
        {QStringLiteral("orderType"), static_cast<int>(orderType)},
        {QStringLiteral("isReady"), isReady},
        {QStringLiteral("created"), isoText(created)},
    };
    // While there is no ready time the key is present with null rather than left out.
    object.insert(QStringLiteral("beingReadyAt"),
                  beingReadyAt ? QJsonValue(isoText(*beingReadyAt)) : QJsonValue());
    return object;
}

// Both times are left out, so a client learns here that an order is ready but not since when.
QJsonObject SimOrder::statusJson() const {
    return QJsonObject{
        {QStringLiteral("orderId"), orderId},
        {QStringLiteral("orderNumber"), orderNumber},
        {QStringLiteral("orderType"), static_cast<int>(orderType)},
        {QStringLiteral("isReady"), isReady},
    };
}
