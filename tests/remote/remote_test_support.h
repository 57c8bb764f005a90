#pragma once

#include "tests/common/test_support.h"

#include <QAccessible>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class AppStrings;
class MobileRemoteScreen;
class RemoteClientService;
class RemoteScreenState;
class TvServerService;
struct SettingsState;

#include "app/services/network_service.h"

namespace kelmor::test {

// Interfaces that are loopback addresses, so a search or an answer never leaves this machine.
class LoopbackNetwork final : public NetworkService {
public:
    explicit LoopbackNetwork(QStringList addresses)
        : NetworkService([] { return Listing{}; })
        , m_addresses(std::move(addresses)) {}
    QStringList allIpv4() const override { return m_addresses; }

private:
    QStringList m_addresses;
};

quint16 freeUdpPort();
quint16 freeTcpPort();

// A real TV in this process: its own context running the TV server on free loopback ports, with media in
// a temporary folder and a scripted audio player.
struct RealTv {
    // bindAddress: a loopback address, so two TVs can stand at two addresses of this machine.
    explicit RealTv(const QString& bindAddress = QStringLiteral("127.0.0.1"));
    ~RealTv();

    quint16 port() const;
    QString pin() const;
    // Shows the code again (as the TV's own remote does), so one more remote can pair.
    void openWindow();
    AppContext& context() { return t.context; }
    // The remote's view of this TV: its address and port.
    QString address() const { return m_address; }
    // Where the TV answers searches.
    quint16 discoveryPort() const { return m_discoveryPort; }

    TestContext t;
    QTemporaryDir media;
    TvServerService& server;

private:
    QString m_address;
    quint16 m_discoveryPort;
};

// An HTTP/1.1 peer for odd answers. In scripted mode it reads each whole request, records it and answers
// with the answer set for its path (404 otherwise). In silent mode it takes connections and never
// answers; with stallReads it also stops reading, so an upload's body stops moving.
class ScriptedServer : public QTcpServer {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0; // the answer is written this long after the request arrived
    };
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    // slowReads: scripted, but the body is read a little at a time, so an upload moves slowly.
    enum class Mode { scripted, silent, stallReads, slowReads };

    explicit ScriptedServer(Mode mode = Mode::scripted, QObject* parent = nullptr);
    bool start();

    void setAnswer(const QByteArray& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    const QList<Request>& requests() const { return m_requests; }
    int connections() const { return m_connections; }

private:
    void serve(QTcpSocket* socket);

    Mode m_mode;
    QHash<QByteArray, Answer> m_answers;
    QList<Request> m_requests;
    int m_connections = 0;
    QHash<QTcpSocket*, QByteArray> m_input; // what each connection sent that is not a request yet
    QSet<QTcpSocket*> m_continued;          // connections told "100 Continue" for the request in hand
};

// The remote application in this process: its own context in remote mode, its searches aimed at one
// TV's discovery port on loopback, fonts from nowhere, and the screen, shown at a laptop's size.
struct RemoteApp {
    explicit RemoteApp(quint16 discoveryPort = freeUdpPort());
    ~RemoteApp();

    void open();
    RemoteScreenState& state();
    RemoteClientService& client();
    const SettingsState& record();
    const AppStrings& strings();
    // Selects the TV by typing its address and pairs with the code on its screen.
    void pairWith(RealTv& tv);

    TestContext t;
    QTemporaryDir fontCache;
    std::unique_ptr<MobileRemoteScreen> screen;
    QStringList snacks;
};

// Counts the TV's settings replacements (one per POST that changed it).
struct PushCounter {
    explicit PushCounter(RealTv& tv);
    ~PushCounter();
    int count = 0;
    QMetaObject::Connection connection;
};

// What a screen reader finds under root: the first visible element of the accessibility tree with that
// name (and role, when given); null when there is none.
QAccessibleInterface* findAccessible(QObject* root, const QString& name,
                                     std::optional<QAccessible::Role> role = std::nullopt);
// Every visible element under root with that name.
QList<QAccessibleInterface*> allAccessible(QObject* root, const QString& name);
// The widget of the element a screen reader finds by that name, as T; null when there is none.
template <typename T> T* named(QObject* root, const QString& name) {
    for (QAccessibleInterface* found : allAccessible(root, name)) {
        if (auto* widget = qobject_cast<T*>(found->object()))
            return widget;
    }
    return nullptr;
}
// Presses the element of that name as a screen reader does (its press action); false when there is none.
bool pressNamed(QObject* root, const QString& name);

} // namespace kelmor::test
