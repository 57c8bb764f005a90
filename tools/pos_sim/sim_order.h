#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The POS server's order codes: table 0, take-away 1, delivery 2, hall 4 (there is no 3).
enum class SimOrderType { table = 0, takeAway = 1, deliver = 2, hall = 4 };

QString simOrderTypeName(SimOrderType type);

// One open order of the simulated POS, in the shape its hub sends.
struct SimOrder {
    int orderId = 0;
    QString orderNumber;
    SimOrderType orderType = SimOrderType::table;
    bool isReady = false;
    QDateTime created;
    std::optional<QDateTime> beingReadyAt;

    QJsonObject toJson() const;
    // The argument of TakeAwayStatus.
    QJsonObject statusJson() const;
};
