#include "app/live_audio_player/live_audio_player.h"

#include "app/app_context.h"
#include "app/live_audio_player/wav_stream_player.h"
#include "platform/log/log.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QUrl>

LiveAudioPlayer::LiveAudioPlayer(AppContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context) {
    // The native player calls back on the event loop, like a channel's incoming calls.
    WavStreamPlayer::Events events;
    events.playingChanged = [this](bool playing) {
        handleNativeCall(QStringLiteral("onPlayingChanged"), playing);
    };
    events.error = [this](const QString& error) { handleNativeCall(QStringLiteral("onError"), error); };
    m_native = std::make_unique<WavStreamPlayer>(std::move(events));
}

LiveAudioPlayer::~LiveAudioPlayer() {
    // Closing: nothing more reaches the listeners.
    blockSignals(true);
    m_native.reset();
}

QCoro::Task<> LiveAudioPlayer::start(QString url, double volume) {
    if (QMediaDevices::audioOutputs().isEmpty())
        throw UnsupportedOperation(kUnsupported);
    co_await m_native->start(QUrl(url), volume, m_context.durations().liveStreamOpenLimit);
}

QCoro::Task<> LiveAudioPlayer::stop() {
    m_native->stop();
    co_return;
}

QCoro::Task<> LiveAudioPlayer::setVolume(double volume) {
    m_native->setVolume(volume);
    co_return;
}

void LiveAudioPlayer::handleNativeCall(const QString& method, const QVariant& argument) {
    if (method == QLatin1String("onPlayingChanged")) {
        m_playing = argument.typeId() == QMetaType::Bool && argument.toBool();
        Q_EMIT playingChanged(m_playing);
    } else if (method == QLatin1String("onError")) {
        debugLog(QStringLiteral("Jonli oqim xatosi: ") + argument.toString());
    }
}
