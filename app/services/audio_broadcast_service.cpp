#include "app/services/audio_broadcast_service.h"

#include "app/app_context.h"
#include "app/data/app_strings.h"
#include "app/live_audio_player/live_sync_wire.h"
#include "app/providers/settings_notifier.h"
#include "app/services/network_service.h"
#include "app/services/plugin_host.h"
#include "platform/async/one_shot.h"
#include "platform/async/timed_wait.h"
#include "platform/clock/monotonic_clock.h"
#include "platform/http/http_server.h"
#include "platform/log/error_boundary.h"
#include "platform/log/log.h"

#include <QRandomGenerator>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
// What the WAV header announces as the whole file; a stream stops at this length and the TV opens it again.
constexpr qint64 declaredLength = 2147483647;
// A small socket bound: what waits in the socket is latency the trimming cannot reach.
constexpr qint64 socketWriteBound = 64 * 1024;
// The kernel's share of the same bound (the system doubles it for its bookkeeping): left to itself, it grows
// to megabytes, seconds of audio that a TV which paused for a moment would then hear late for good.
constexpr int kernelSendBuffer = 32 * 1024;

QString newStreamKey() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

bool sameKey(const QString& given, const QString& expected) {
    if (expected.isEmpty() || given.size() != expected.size())
        return false;
    int difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= given[i].unicode() ^ expected[i].unicode();
    return difference == 0;
}
} // namespace

struct AudioBroadcastService::Listener {
    // The frame the stream's headers named as its first; nothing before it is sent.
    qint64 startFrame = 0;
    std::deque<QByteArray> queue;
    qint64 pending = 0;
    bool closed = false;
    // Settles when a chunk arrives or the listener is closed.
    OneShot<> wakeup;
};

AudioBroadcastService::AudioBroadcastService(AppContext& context)
    : AudioBroadcastService(context, defaultPort, QHostAddress(QHostAddress::AnyIPv4)) {}

AudioBroadcastService::AudioBroadcastService(AppContext& context, quint16 port, QHostAddress listenAddress)
    : m_context(context)
    , m_port(port)
    , m_listenAddress(std::move(listenAddress))
    , m_capture(std::make_unique<SystemAudioCapture>(context.get<PluginHost>().messenger(),
                                                     context.durations().capturePoll)) {
    connect(m_capture.get(), &SystemAudioCapture::chunk, this, &AudioBroadcastService::fanOut);
    connect(m_capture.get(), &SystemAudioCapture::failed, this, [this](const QString& error) {
        if (!m_server)
            return;
        debugLog(QStringLiteral("Tovushni ushlashda xato: ") + error);
        detach(stop());
    });
}

AudioBroadcastService::~AudioBroadcastService() {
    if (m_capture->isRunning())
        detach(m_capture->stop());
    closeNow();
}

QString AudioBroadcastService::selectedDeviceId() const {
    return m_context.preferences().getString(QString::fromLatin1(devicePreferenceKey)).value_or(QString());
}

void AudioBroadcastService::setSelectedDeviceId(const QString& id) {
    m_context.preferences().setString(QString::fromLatin1(devicePreferenceKey), id);
}

int AudioBroadcastService::targetDelayMs() const {
    const auto stored = m_context.preferences().getString(QString::fromLatin1(delayPreferenceKey));
    bool ok = false;
    const int ms = stored ? stored->toInt(&ok) : 0;
    return ok ? std::clamp(ms, minTargetDelayMs, maxTargetDelayMs) : defaultTargetDelayMs;
}

void AudioBroadcastService::setTargetDelayMs(int ms) {
    m_context.preferences().setString(QString::fromLatin1(delayPreferenceKey),
                                      QString::number(std::clamp(ms, minTargetDelayMs, maxTargetDelayMs)));
}

quint16 AudioBroadcastService::serverPort() const {
    return m_server ? m_server->serverPort() : 0;
}

std::vector<qint64> AudioBroadcastService::pendingBytes() const {
    std::vector<qint64> out;
    for (const auto& listener : m_listeners)
        out.push_back(listener->pending);
    return out;
}

qint64 AudioBroadcastService::pendingLimit(const std::optional<AudioFormat>& format) {
    if (!format)
        return 262144;
    return qint64(format->sampleRate) * format->channels * 2 * 1500 / 1000;
}

QCoro::Task<std::optional<QString>> AudioBroadcastService::start() {
    // A start or a stop still running has not settled what the broadcast is: saying it started would
    // hand the TVs an address that is about to close, or none at all.
    if (m_starting || m_stopping)
        co_return stringsProvider(m_context).broadcastBusy();
    if (m_server)
        co_return std::nullopt;
    m_starting = true;
    QPointer self(this);
    const QString deviceId = selectedDeviceId();
    const auto limit = m_context.durations().captureCallLimit;
    std::optional<AudioFormat> format;
    QString failure;
    try {
        auto capture = [](QPointer<SystemAudioCapture> c, QString id,
                          std::shared_ptr<std::optional<AudioFormat>> out) -> QCoro::Task<> {
            if (c)
                *out = co_await c->start(id);
        };
        auto result = std::make_shared<std::optional<AudioFormat>>();
        if (!co_await finishesWithin(capture(m_capture.get(), deviceId, result), limit))
            failure = QStringLiteral("ushlash plagini javob bermadi");
        else
            format = *result;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return std::nullopt;
    m_starting = false;
    const AppStrings& strings = stringsProvider(m_context);
    if (format && m_stopping) {
        // Stopped while starting: the stop has the last word.
        format.reset();
        failure = QStringLiteral("boshlanayotganda to'xtatildi");
    }
    if (!format) {
        if (failure.isEmpty())
            failure = QStringLiteral("Ushlashni boshlab bo'lmadi");
        debugLog(QStringLiteral("Tovushni ushlab bo'lmadi: ") + failure);
        if (m_capture->isRunning())
            detach(m_capture->stop());
        co_return strings.captureFailed();
    }

    HttpLimits limits;
    limits.pendingWriteBytes = socketWriteBound;
    limits.socketSendBufferBytes = kernelSendBuffer;
    auto server = std::make_unique<HttpServer>(limits);
    server->setHandler([guard = QPointer(this)](HttpRequest request) -> QCoro::Task<HttpResponse> {
        if (!guard)
            co_return HttpResponse::text(404, QStringLiteral("Faqat /stream mavjud"));
        co_return co_await guard->handle(std::move(request));
    });
    if (!server->listen(m_listenAddress, m_port)) {
        const QString error = server->errorString();
        co_await m_capture->stop();
        debugLog(QStringLiteral("Uzatish serverini ochib bo'lmadi (%1): %2").arg(defaultPort).arg(error));
        co_return stringsProvider(m_context).broadcastPortBusy(defaultPort);
    }
    m_format = format;
    m_timeline.emplace(format->sampleRate, format->channels * (format->bitsPerSample / 8));
    m_history.clear();
    m_historyBytes = 0;
    m_key = newStreamKey();
    m_server = std::move(server);
    Q_EMIT broadcastingChanged();
    co_return std::nullopt;
}

std::optional<QString> AudioBroadcastService::streamUrl(const QString& tvAddress) const {
    // During a stop the key is already gone: an address without it would only be refused.
    if (!m_server || m_stopping || m_key.isEmpty())
        return std::nullopt;
    auto local = m_context.get<NetworkService>().localIpv4(tvAddress);
    if (!local)
        return std::nullopt;
    return QStringLiteral("http://%1:%2/stream?k=%3").arg(*local).arg(m_server->serverPort()).arg(m_key);
}

QCoro::Task<HttpResponse> AudioBroadcastService::handle(HttpRequest request) {
    // An address without the broadcast's key is answered like any unknown one: nobody else on the network
    // learns that something is being broadcast.
    const bool keyed = sameKey(request.queryItem(QStringLiteral("k")), m_key);
    if (keyed && request.path() == QLatin1String(live_sync::clockPath) && !m_stopping) {
        request.trustCaller();
        co_return clockAnswer();
    }
    if (request.path() != QStringLiteral("/stream") || !keyed)
        co_return HttpResponse::text(404, QStringLiteral("Faqat /stream mavjud"));
    if (!m_capture->isRunning() || !m_format || m_stopping)
        co_return HttpResponse::text(500, QStringLiteral("Tovush ushlanmayapti"));
    // A TV that holds the key keeps its stream when strangers fill the server.
    request.trustCaller();
    const qint64 startFrame = m_timeline ? m_timeline->framesCounted() : 0;
    // The listener joins when its body starts, so a HEAD or a peer gone before the body leaves nothing.
    auto response = HttpResponse::stream(
        200, "audio/wav", declaredLength,
        [guard = QPointer(this), key = m_key, startFrame](HttpBodyWriter writer) -> QCoro::Task<> {
            if (!guard || guard->m_key != key || guard->m_stopping)
                co_return;
            auto listener = std::make_shared<Listener>();
            listener->startFrame = startFrame;
            co_await guard->streamTo(std::move(listener), std::move(writer));
        });
    response.setHeader("Cache-Control", "no-cache, no-store");
    // Until the first chunk the timeline has no anchor: such a stream is a plain one.
    if (m_timeline && m_timeline->framesCounted() > 0) {
        response.setHeader(live_sync::streamStartHeader, QByteArray::number(m_timeline->timeOf(startFrame)));
        response.setHeader(live_sync::targetDelayHeader, QByteArray::number(targetDelayMs()));
    }
    co_return response;
}

HttpResponse AudioBroadcastService::clockAnswer() const {
    const QByteArray now = QByteArray::number(m_context.get<MonotonicClock>().nowUs());
    auto response = HttpResponse::bytes(200, now, "text/plain");
    response.setHeader(live_sync::clockHeader, now);
    response.setHeader(live_sync::targetDelayHeader, QByteArray::number(targetDelayMs()));
    response.setHeader("Cache-Control", "no-cache, no-store");
    return response;
}

void AudioBroadcastService::replayHistory(Listener& listener) const {
    if (!m_format)
        return;
    const int frameBytes = m_format->channels * (m_format->bitsPerSample / 8);
    qint64 at = listener.startFrame;
    for (const auto& [first, chunk] : m_history) {
        const qint64 frames = chunk.size() / frameBytes;
        if (first + frames <= at)
            continue;
        if (first > at) {
            // Older than what is kept: silence holds the frames' places on the timeline.
            listener.queue.push_back(QByteArray((first - at) * frameBytes, '\0'));
            at = first;
        }
        QByteArray part = first < at ? chunk.mid((at - first) * frameBytes) : chunk;
        at = first + frames;
        listener.pending += part.size();
        listener.queue.push_back(std::move(part));
    }
}

QCoro::Task<> AudioBroadcastService::streamTo(std::shared_ptr<Listener> listener, HttpBodyWriter writer) {
    QPointer self(this);
    replayHistory(*listener);
    m_listeners.push_back(listener);
    qint64 left = declaredLength;
    QByteArray next = SystemAudioCapture::wavHeader(*m_format);
    while (true) {
        if (next.size() > left)
            next.truncate(left);
        left -= next.size();
        const bool open = co_await writer.write(std::move(next));
        if (!self || !open || listener->closed || left <= 0)
            break;
        if (listener->queue.empty()) {
            listener->wakeup.rearm();
            co_await listener->wakeup.wait();
        }
        if (!self || listener->closed)
            break;
        if (listener->queue.empty())
            continue;
        next = std::move(listener->queue.front());
        listener->queue.pop_front();
        listener->pending -= next.size();
    }
    if (self)
        forget(listener);
}

void AudioBroadcastService::forget(const std::shared_ptr<Listener>& listener) {
    std::erase(m_listeners, listener);
}

void AudioBroadcastService::fanOut(QByteArray chunk) {
    if (!m_server || m_stopping)
        return;
    if (m_timeline) {
        const qint64 first = m_timeline->onChunk(chunk, m_context.get<MonotonicClock>().nowUs());
        m_history.emplace_back(first, chunk);
        m_historyBytes += chunk.size();
        // A second is far more than the moment between a stream's headers and its body.
        while (m_historyBytes > pendingLimit(m_format) * 2 / 3 && m_history.size() > 1) {
            m_historyBytes -= m_history.front().second.size();
            m_history.pop_front();
        }
    }
    if (chunk.isEmpty())
        return;
    const auto listeners = m_listeners;
    for (const auto& listener : listeners) {
        if (listener->closed)
            continue;
        // Every TV shares the same bytes; only its queue entry is its own.
        listener->queue.push_back(chunk);
        listener->pending += chunk.size();
        trim(*listener);
        listener->wakeup.resolve();
    }
}

void AudioBroadcastService::trim(Listener& listener) {
    const qint64 limit = pendingLimit(m_format);
    if (listener.pending <= limit)
        return;
    while (listener.pending > limit / 2 && !listener.queue.empty()) {
        listener.pending -= listener.queue.front().size();
        listener.queue.pop_front();
    }
    debugLog(QStringLiteral("Jonli uzatish: TV ulgurmadi, zaxira qisqartirildi"));
}

QCoro::Task<> AudioBroadcastService::stop() {
    if (m_stopping)
        co_return;
    m_stopping = true;
    QPointer self(this);
    m_key.clear();
    if (m_server)
        m_server->close(); // no new TVs; those connected get their bodies ended below
    for (const auto& listener : m_listeners) {
        listener->closed = true;
        listener->wakeup.resolve();
    }
    try {
        co_await finishesWithin(m_capture->stop(), m_context.durations().captureCallLimit);
    } catch (const std::exception& error) {
        debugLog(QStringLiteral("Tovushni ushlashda xato: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    m_format.reset();
    // A TV that stopped reading never finishes its body: give the others a moment to flush, then cut.
    const auto grace = m_context.durations().broadcastStopGrace;
    const auto until = std::chrono::steady_clock::now() + grace;
    while (self && !m_listeners.empty() && std::chrono::steady_clock::now() < until)
        co_await QCoro::sleepFor(10ms);
    if (!self)
        co_return;
    closeNow();
    m_stopping = false;
    Q_EMIT broadcastingChanged();
}

void AudioBroadcastService::closeNow() {
    m_key.clear();
    m_timeline.reset();
    m_history.clear();
    m_historyBytes = 0;
    m_format.reset();
    for (const auto& listener : m_listeners) {
        listener->closed = true;
        listener->wakeup.resolve();
    }
    m_listeners.clear();
    if (auto server = std::move(m_server))
        server->closeAll();
}
