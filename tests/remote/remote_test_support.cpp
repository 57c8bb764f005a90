/*
 * Stands up both ends of a remote-control session in one process, all on loopback. RealTv picks
 * its ports and has its server started by the time its constructor returns; a RemoteApp built with
 * that TV's discoveryPort() aims its searches there. open() must run before state() or pairWith(),
 * since both reach through the screen it creates. ScriptedServer replaces the TV where a test
 * needs a fixed, late or absent HTTP answer. The accessibility helpers share one tree walk, so
 * lookups and presses see the same visible elements.
 */
#include "tests/remote/remote_test_support.h"

#include "app/data/app_strings.h"
#include "app/providers/settings_notifier.h"
#include "app/providers/tv_auth_notifier.h"
#include "app/screens/remote/mobile_remote_screen.h"
#include "app/screens/remote/remote_connection_tab.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/screens/remote/remote_selection_state.h"
#include "app/services/font_provider.h"
#include "app/services/media_storage_service.h"
#include "app/services/remote_client_service.h"
#include "app/services/tv_server_service.h"
#include "app/services/udp_discovery_service.h"
#include "platform/audio/audio_player.h"
#include "tests/common/fake_audio_player.h"

#include <QLineEdit>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace kelmor::test {

namespace {

// Both the socket's read buffer limit and the most serve() takes per timer tick in slowReads mode.
// At one tick each 5 ms that caps a connection at about 6.5 MB per second (200 x 32768 bytes).
constexpr qint64 kSlowStep = 32 * 1024;

} // namespace

using namespace std::chrono_literals;

RemoteApp::RemoteApp(quint16 discoveryPort) {
    auto& d = t.context.durations();
    d.discoverySearch = 300ms;
    t.context.provide<NetworkService>(std::make_unique<LoopbackNetwork>(QStringList{}));
    t.context.provide<FontProvider>(
        std::make_unique<FontProvider>(QUrl(QStringLiteral("http://127.0.0.1:9")), fontCache.path()));
    t.context.get<UdpDiscoveryService>().setEndpoints(
        {discoveryPort, 17820, QHostAddress(QHostAddress::LocalHost)});
    // The mode is set before open(), so the screen is built from settings that already say mobile.
    auto& settings = settingsProvider(t.context);
    settings.updateSettings(settings.value().copyWith([](SettingsState& s) { s.appMode = AppMode::mobile; }));
}

// Defined here because the header only forward-declares MobileRemoteScreen, and unique_ptr needs
// the complete type to delete it. The screen is declared after t, so it is destroyed before the
// context it was built on.
RemoteApp::~RemoteApp() = default;

void RemoteApp::open() {
    screen = std::make_unique<MobileRemoteScreen>(t.context);
    screen->resize(1000, 800);
    // Connected before show(), so messages raised while the screen appears are kept too. The list
    // is not cleared by a second open().
    QObject::connect(&state(), &RemoteScreenState::message, screen.get(),
                     [this](const QString& text) { snacks.append(text); });
    screen->show();
}

RemoteScreenState& RemoteApp::state() {
    return screen->state();
}

RemoteClientService& RemoteApp::client() {
    return t.context.get<RemoteClientService>();
}

const SettingsState& RemoteApp::record() {
    return settingsProvider(t.context).value();
}

const AppStrings& RemoteApp::strings() {
    return stringsProvider(t.context);
}

void RemoteApp::pairWith(RealTv& tv) {
    // The typed address carries no port and the TV listens on one picked at run time, so the
    // client has to know it beforehand.
    client().rememberPort(tv.address(), tv.port());
    auto* address = screen->connectionTab()->addressField();
    address->clear();
    QTest::keyClicks(address, tv.address());
    auto* code = screen->connectionTab()->codeField();
    QTest::keyClicks(code, tv.pin());
    // Messages accumulate, so an earlier pairing has already left this text in the list. Counting
    // makes a second call wait for the count to go from 1 to 2 instead of passing at once.
    const auto paired = [this] { return snacks.count(strings().pairedWithTv()); };
    const qsizetype before = paired();
    QTest::keyClick(code, Qt::Key_Return);
    QVERIFY(waitFor([&] { return paired() > before; }));
    // Pairing ends by taking the TV's record over, which lists the TV.
    QVERIFY(waitFor([&] {
        const QList<DiscoveredTv>& found = state().selection().foundTvs();
        return std::any_of(found.begin(), found.end(),
                           [&](const DiscoveredTv& listed) { return listed.address == tv.address(); });
    }));
}

PushCounter::PushCounter(RealTv& tv) {
    connection =
        settingsProvider(tv.context()).watch(&settingsProvider(tv.context()), [this](const SettingsState&) {
            ++count;
        });
}

// The watcher holds a raw pointer to this counter, so it must be cut before the counter goes away.
PushCounter::~PushCounter() {
    QObject::disconnect(connection);
}

namespace {

// Walks depth first, adding a parent before its children, so results come in tree order. An
// invisible node hides its whole subtree, and the depth limit ends the walk on a tree that loops
// or nests beyond 64 levels. An empty role matches every role.
void collect(QAccessibleInterface* node, const QString& name, std::optional<QAccessible::Role> role,
             QList<QAccessibleInterface*>& found, int depth) {
    if (!node || depth > 64 || node->state().invisible)
        return;
    if (node->text(QAccessible::Name) == name && (!role || node->role() == *role))
        found.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), name, role, found, depth + 1);
}

} // namespace

QAccessibleInterface* findAccessible(QObject* root, const QString& name,
                                     std::optional<QAccessible::Role> role) {
    QList<QAccessibleInterface*> found;
    collect(QAccessible::queryAccessibleInterface(root), name, role, found, 0);
    // value(0) yields null on an empty list, where at(0) would assert.
    return found.value(0);
}

QList<QAccessibleInterface*> allAccessible(QObject* root, const QString& name) {
    QList<QAccessibleInterface*> found;
    collect(QAccessible::queryAccessibleInterface(root), name, std::nullopt, found, 0);
    return found;
}

bool pressNamed(QObject* root, const QString& name) {
    // A label may carry the same text as the control it names: press the first that can be pressed.
    for (QAccessibleInterface* found : allAccessible(root, name)) {
        QAccessibleActionInterface* actions = found->actionInterface();
        if (actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
            actions->doAction(QAccessibleActionInterface::pressAction());
            return true;
        }
    }
    return false;
}

// Port 0 lets the system choose. The probe closes on return, which frees the number for the caller
// to bind but does not reserve it.
quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

quint16 freeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// server is a reference taken from t's context, so t must stay declared before it.
RealTv::RealTv(const QString& bindAddress)
    : server(t.context.get<TvServerService>())
    , m_address(bindAddress)
    , m_discoveryPort(freeUdpPort()) {
    t.context.provide<NetworkService>(std::make_unique<LoopbackNetwork>(QStringList{bindAddress}));
    t.context.provide<AudioPlayerFactory>(std::make_unique<FakeAudioPlayerFactory>());
    t.context.provide<MediaStorageServices>(std::make_unique<MediaStorageServices>(media.path()));
    // A POS address set by hand: the TV does not search the network for one.
    auto& settings = settingsProvider(t.context);
    settings.updateSettings(settings.value().copyWith([](SettingsState& s) {
        s.appMode = AppMode::tv;
        s.kelmorServerIp = QStringLiteral("127.0.0.1");
        s.tvName = QStringLiteral("Zal TV");
    }));
    // Chosen here instead of passing 0 to the server, because the discovery service has to be
    // given the same number.
    const quint16 httpPort = freeTcpPort();
    server.setEndpoints({QHostAddress(bindAddress), httpPort});
    t.context.get<UdpDiscoveryService>().setEndpoints(
        {m_discoveryPort, httpPort, QHostAddress(QHostAddress::LocalHost)});
    // Runs an event loop until the start has finished. Both sets of endpoints have to be in place
    // by then.
    QCoro::waitFor(server.startServer());
}

RealTv::~RealTv() {
    // Runs while the context and the media folder still exist, as members are destroyed after this
    // body.
    QCoro::waitFor(server.stopServer());
}

quint16 RealTv::port() const {
    return server.httpPort();
}

QString RealTv::pin() const {
    return tvAuthProvider(const_cast<AppContext&>(t.context)).value().pin;
}

void RealTv::openWindow() {
    tvAuthProvider(t.context).approveFromTvRemote();
}

ScriptedServer::ScriptedServer(Mode mode, QObject* parent)
    : QTcpServer(parent)
    , m_mode(mode) {
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            ++m_connections;
            if (m_mode == Mode::stallReads) {
                // Nothing reads from this socket, so Qt stops taking bytes once its buffer is
                // full. The system's buffers then fill and the sender stalls.
                socket->setReadBufferSize(1);
                continue;
            }
            // The maps are keyed by socket pointer; entries left behind could be picked up by a
            // later socket at the same address.
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_input.remove(socket);
                m_continued.remove(socket);
                socket->deleteLater();
            });
            if (m_mode == Mode::slowReads) {
                socket->setReadBufferSize(kSlowStep);
                // The timer is a child of the socket and dies with it. It replaces readyRead here,
                // so the pace is set by the clock and not by arriving data.
                auto* pace = new QTimer(socket);
                connect(pace, &QTimer::timeout, socket, [this, socket] { serve(socket); });
                pace->start(5);
                continue;
            }
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

bool ScriptedServer::start() {
    return listen(QHostAddress::LocalHost, 0);
}

// Called again for each arrival or tick: it adds to the connection's buffer and returns until one
// whole request is there, then records and answers that one.
void ScriptedServer::serve(QTcpSocket* socket) {
    QByteArray& data = m_input[socket];
    data += m_mode == Mode::slowReads ? socket->read(kSlowStep) : socket->readAll();
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    // "POST /a?b=1 HTTP/1.1" gives method POST and target /a?b=1; trimmed() drops the carriage
    // return left by splitting at newlines.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qint64 length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With headEnd 100 and length 50 the request is whole at
    // 154 bytes.
    if (data.size() - headEnd - 4 < length) {
        if (request.headers.value("expect").toLower() == "100-continue" && !m_continued.contains(socket)) {
            // Remembered so that later pieces of the same body do not trigger a second 100
            // Continue.
            m_continued.insert(socket);
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return;
    }
    m_continued.remove(socket);
    request.body = data.mid(headEnd + 4, length);
    // Bytes beyond the body belong to the next request and stay in the buffer.
    data.remove(0, headEnd + 4 + length);
    m_requests.append(request);
    // Silent mode still records the request, and may already have sent 100 Continue; only the
    // final answer is withheld.
    if (m_mode == Mode::silent)
        return;
    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    const Answer answer = m_answers.value(path, Answer{404, "text/plain", "not found"});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
    if (!answer.contentType.isEmpty())
        response += "Content-Type: " + answer.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    if (answer.delayMs > 0) {
        // The socket as context cancels the answer if the connection is deleted first. The text is
        // built now, so a later setAnswer() does not alter it.
        QTimer::singleShot(answer.delayMs, socket,
                           [socket, all = response + answer.body] { socket->write(all); });
        return;
    }
    socket->write(response + answer.body);
}

} // namespace kelmor::test
