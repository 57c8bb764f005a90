#include "platform/signalr/hub_event.h"

#include <QNetworkReply>

#include <memory>

HubEvent::Awaiter whenFinished(QNetworkReply* reply) {
    auto event = std::make_shared<HubEvent>();
    auto finished = event->wait();
    if (reply->isFinished()) {
        event->resolve();
        return finished;
    }
    // The lambda owns the event: if the reply dies unfinished, the event rejects on its way out.
    QObject::connect(reply, &QNetworkReply::finished, reply, [event] { event->resolve(); });
    return finished;
}
