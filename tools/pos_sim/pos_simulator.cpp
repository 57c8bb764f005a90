/*
 * Joins the order feed, the hub server and the mDNS responder. A new session gets all-true flags
 * and the current orders; its TvDeviceConnectedV2 call replaces the flags and, if they changed,
 * brings a fresh list. A change in the feed goes to the sessions whose flags allow its order type.
 * The flags live in m_flags, keyed by session pointer, from session start to session end.
 */
#include "tools/pos_sim/pos_simulator.h"

#include "tools/pos_sim/mdns_responder.h"
#include "tools/pos_sim/server_transport.h"

#include <QJsonArray>

bool DisplayFlags::allows(SimOrderType type) const {
    switch (type) {
    case SimOrderType::table:
        return table;
    case SimOrderType::takeAway:
        return takeAway;
    case SimOrderType::deliver:
        return deliver;
    case SimOrderType::hall:
        return hall;
    }
    // A value outside the enum is shown rather than hidden.
    return true;
}

// m_options is declared before the server and the feed, so both can be built from it after the
// move.
PosSimulator::PosSimulator(PosSimOptions options, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_server(new HubServer(m_options.hub, this))
    , m_feed(new OrderFeed(clock, m_options.seed, this)) {
    connect(m_server, &HubServer::sessionStarted, this, &PosSimulator::onSessionStarted);
    connect(m_server, &HubServer::sessionEnded, this, [this](HubSession* session) {
        // Without this the table would keep a dangling key for each closed session.
        m_flags.remove(session);
        Q_EMIT activity(QStringLiteral("connection %1 ended").arg(session->connectionId()));
    });
    connect(m_feed, &OrderFeed::changed, this, &PosSimulator::onOrderChanged);
}

PosSimulator::~PosSimulator() = default;

bool PosSimulator::start(QString* error) {
    if (!m_server->listen(m_options.listen, m_options.port)) {
        if (error)
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(m_options.listen.toString())
                         .arg(m_options.port)
                         .arg(m_server->errorString());
        return false;
    }
    if (m_options.mdns) {
        m_mdns = new MdnsResponder(m_options.hostName, m_options.mdnsPort, this);
        QString mdnsError;
        if (!m_mdns->start(&mdnsError)) {
            if (error)
                *error = QStringLiteral("cannot answer mDNS on port %1: %2")
                             .arg(m_options.mdnsPort)
                             .arg(mdnsError);
            return false;
        }
    }
    // Reached only when the hub and, if wanted, mDNS are up; a failed start leaves the kitchen
    // empty and its timer stopped.
    m_feed->seed(m_options.initialOrders);
    m_feed->start(m_options.pace);
    return true;
}

DisplayFlags PosSimulator::flagsOf(const HubSession* session) const {
    // An unknown session yields a default DisplayFlags, which allows every type.
    return m_flags.value(session);
}

void PosSimulator::onSessionStarted(HubSession* session) {
    const auto transport = session->transport() ? hubTransportName(session->transport()->kind()) : QString();
    Q_EMIT activity(QStringLiteral("connection %1 started over %2").arg(session->connectionId(), transport));
    m_flags.insert(session, DisplayFlags{});
    // The signal carries no session, so the lambda adds it.
    connect(session, &HubSession::invoked, this,
            [this, session](const HubMessage& message) { onInvoked(session, message); });
    sendInitialOrders(session);
}

void PosSimulator::sendInitialOrders(HubSession* session) {
    const auto flags = flagsOf(session);
    QJsonArray initial;
    for (const auto& order : m_feed->orders()) {
        if (flags.allows(order.orderType))
            initial.append(order.toJson());
    }
    // Sent even when nothing passes the filter, so a client whose new choice matches no order
    // still gets a list to replace its old one.
    session->invoke(QStringLiteral("InitialOrders"),
                    QJsonArray{QJsonObject{{QStringLiteral("initial"), initial}}});
}

void PosSimulator::onInvoked(HubSession* session, const HubMessage& message) {
    // SignalR hub method names are not case-sensitive.
    if (message.target.compare(QLatin1String("TvDeviceConnectedV2"), Qt::CaseInsensitive) != 0) {
        session->complete(message.invocationId, std::nullopt,
                          QStringLiteral("Unknown hub method '%1'").arg(message.target));
        return;
    }
    const auto argument = message.arguments.at(0);
    if (message.arguments.size() != 1 || !argument.isObject()) {
        session->complete(
            message.invocationId, std::nullopt,
            QStringLiteral("Failed to invoke 'TvDeviceConnectedV2' due to an error on the server. "
                           "InvalidDataException: Error binding arguments."));
        return;
    }
    const auto object = argument.toObject();
    // A missing or non-boolean flag counts as true, not as its previous value: an object with just
    // displayHallOrders set to false hides hall orders and shows the other three, whatever was set
    // before.
    const auto flag = [&object](const char* name) { return object.value(QLatin1String(name)).toBool(true); };
    // The values are positional and must follow the field order of DisplayFlags; the compiler
    // can't notice two swapped bools.
    const DisplayFlags flags{flag("displayTableOrders"), flag("displayTakeAwayOrders"),
                             flag("displayDeliverOrders"), flag("displayHallOrders")};
    // Compared before the insert below, which would make them equal. A first call with all four
    // true changes nothing, so the list isn't sent twice.
    const bool changed = flags != flagsOf(session);
    m_flags.insert(session, flags);
    session->complete(message.invocationId, std::nullopt);
    Q_EMIT activity(QStringLiteral("connection %1 shows table %2, take-away %3, delivery %4, hall %5")
                        .arg(session->connectionId())
                        .arg(flags.table)
                        .arg(flags.takeAway)
                        .arg(flags.deliver)
                        .arg(flags.hall));
    Q_EMIT flagsReceived(session, flags);
    // The board follows the new choice at once.
    if (changed)
        sendInitialOrders(session);
}

void PosSimulator::onOrderChanged(const QString& method, const QJsonObject& argument, SimOrderType type,
                                  const QString& summary) {
    Q_EMIT activity(summary);
    // The filter covers every kind of change: a TV that hides a type hears nothing of its ready or
    // closed orders either.
    for (auto* session : m_server->sessions()) {
        if (flagsOf(session).allows(type))
            session->invoke(method, QJsonArray{argument});
    }
}
