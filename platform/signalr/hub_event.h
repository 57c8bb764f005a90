#pragma once

#include "platform/async/one_shot.h"
#include "platform/signalr/hub_error.h"

#include <QJsonValue>
#include <QString>

class QNetworkReply;

// A one-shot event of the hub client. Its waiters hear a rejection, or the event going away unsettled,
// as HubError.
class HubEvent : public OneShot<QJsonValue> {
public:
    HubEvent()
        : OneShot(std::make_exception_ptr(HubError(QStringLiteral("The operation was abandoned.")))) {}

    using OneShot::reject;
    void reject(const QString& error) { OneShot::reject(std::make_exception_ptr(HubError(error))); }
};

// Settles when the reply finishes, or rejects when it is destroyed unfinished.
HubEvent::Awaiter whenFinished(QNetworkReply* reply);
