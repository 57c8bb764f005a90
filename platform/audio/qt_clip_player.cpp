#include "platform/audio/qt_clip_player.h"

#include "platform/audio/clip_cache.h"
#include "platform/audio/playback_start.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace {
// Small enough that the end is heard right after it is reported, large enough to ride out a busy
// event loop.
constexpr int kOutputBufferUs = 100000;
constexpr int kPumpMs = 10;
// How far a file's stated length may exceed what it decodes to.
constexpr qint64 kLengthSlackMs = 60;
// Far longer than the decoder ever pauses between two buffers of one file.
constexpr int kDecoderStallMs = 300;
} // namespace

QtClipPlayer::QtClipPlayer(std::shared_ptr<ClipCache> cache, QObject* parent)
    : AudioPlayer(parent)
    , m_cache(std::move(cache))
    , m_format(m_cache->format()) {
    m_pump.setSingleShot(true);
    m_pump.setInterval(kPumpMs);
    connect(&m_pump, &QTimer::timeout, this, &QtClipPlayer::pump);
    m_tail.setSingleShot(true);
    m_tail.setTimerType(Qt::PreciseTimer);
    connect(&m_tail, &QTimer::timeout, this, [this] {
        if (m_state != State::playing)
            return;
        setState(State::completed);
        Q_EMIT completed();
    });
}

QtClipPlayer::~QtClipPlayer() {
    settleStart(QStringLiteral("pleyer yopildi"));
    release();
}

void QtClipPlayer::settleStart(const QString& error) {
    if (m_pendingStart)
        m_pendingStart->settle(error);
}

void QtClipPlayer::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void QtClipPlayer::release() {
    m_pump.stop();
    m_tail.stop();
    if (m_decoder) {
        auto decoder = std::move(m_decoder);
        decoder->disconnect(this);
        decoder->stop();
    }
    if (m_sink) {
        auto sink = std::move(m_sink);
        sink->disconnect(this);
        sink->stop();
    }
    m_output = nullptr;
    m_pending.clear();
}

QCoro::Task<> QtClipPlayer::play(AudioSource source) {
    settleStart(QStringLiteral("boshqa manba boshlandi"));
    release();
    m_source = source;
    m_clip.clear();
    m_decoded = false;

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        setState(State::stopped);
        throw AudioPlayerError(QStringLiteral("Ovoz chiqarish qurilmasi topilmadi"));
    }
    auto start = std::make_shared<PlaybackStart>();
    m_pendingStart = start.get();

    m_sink = std::make_unique<QAudioSink>(device, m_format);
    m_sink->setBufferSize(m_format.bytesForDuration(kOutputBufferUs));
    m_sink->setVolume(m_volume);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::ActiveState)
            settleStart({});
        else if (state == QAudio::IdleState)
            checkEnd();
        else if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError)
            onDecoderError(QStringLiteral("ovoz chiqarish xatosi %1").arg(int(m_sink->error())));
    });

    m_path = source.kind() == AudioSource::Kind::url ? QString() : source.toUrl().toLocalFile();
    const std::optional<QByteArray> cached = m_cache->find(m_path);
    if (!cached) {
        m_decoder = std::make_unique<QAudioDecoder>();
        m_decoder->setAudioFormat(m_format);
        m_decoder->setSource(source.toUrl());
        connect(m_decoder.get(), &QAudioDecoder::bufferReady, this, &QtClipPlayer::onDecoded);
        connect(m_decoder.get(), &QAudioDecoder::finished, this, &QtClipPlayer::onDecodingFinished);
        connect(m_decoder.get(), qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
                [this](QAudioDecoder::Error) {
                    onDecoderError(m_decoder ? m_decoder->errorString() : QStringLiteral("dekoder xatosi"));
                });
    }

    m_output = m_sink->start();
    if (!m_output) {
        release();
        setState(State::stopped);
        throw AudioPlayerError(QStringLiteral("Ovoz chiqarishni ochib bo'lmadi"));
    }
    setState(State::playing);
    if (cached) {
        m_clip = *cached;
        m_pending = *cached;
        m_decoded = true;
        pump();
    } else {
        m_decoder->start();
    }
    if (!start->isSettled())
        co_await qCoro(start.get(), &PlaybackStart::settled);
    if (!start->error().isEmpty())
        throw AudioPlayerError(start->error());
}

void QtClipPlayer::onDecoded() {
    if (!m_decoder)
        return;
    const QAudioBuffer buffer = m_decoder->read();
    if (!buffer.isValid())
        return;
    if (buffer.format() != m_format) {
        onDecoderError(QStringLiteral("kutilmagan PCM format"));
        return;
    }
    m_tail.stop();
    const QByteArray bytes(buffer.constData<char>(), buffer.byteCount());
    m_clip += bytes;
    m_pending += bytes;
    pump();
}

void QtClipPlayer::onDecodingFinished() {
    m_decoded = true;
    m_tail.stop();
    m_cache->store(m_path, m_clip);
    if (m_clip.isEmpty()) {
        onDecoderError(QStringLiteral("faylda tovush yo'q"));
        return;
    }
    pump();
    checkEnd();
}

void QtClipPlayer::onDecoderError(const QString& error) {
    const bool starting = m_pendingStart && !m_pendingStart->isSettled();
    release();
    setState(State::stopped);
    if (starting)
        settleStart(error);
    else
        Q_EMIT failed(error);
}

void QtClipPlayer::pump() {
    if (!m_sink || !m_output || m_state != State::playing)
        return;
    const int frame = m_format.bytesPerFrame();
    const qsizetype room = std::min<qsizetype>(m_sink->bytesFree(), m_pending.size()) / frame * frame;
    if (room > 0) {
        const qint64 written = m_output->write(m_pending.constData(), room);
        if (written > 0)
            m_pending.remove(0, written);
    }
    if (!m_pending.isEmpty())
        m_pump.start();
}

void QtClipPlayer::checkEnd() {
    if (!m_pending.isEmpty() || !m_sink || m_sink->state() != QAudio::IdleState ||
        m_state != State::playing || m_tail.isActive())
        return;
    // The decoder runs many times faster than playback but reports its end late; an output that ran
    // dry once the file's whole length has been decoded has played the clip.
    if (!m_decoded) {
        const qint64 lengthMs = m_decoder ? m_decoder->duration() : -1;
        const qint64 decodedMs = m_format.durationForBytes(int(m_clip.size())) / 1000;
        if (lengthMs <= 0 || decodedMs < lengthMs - kLengthSlackMs) {
            // No length to go by: a dry output that gets no more samples for a while has had them all.
            m_tail.start(kDecoderStallMs);
            return;
        }
    }
    // Idle with everything written means the server has played the last sample (it reports the
    // underrun); the end is reported from the event loop, after this state change has settled.
    m_tail.start(0);
}

QCoro::Task<> QtClipPlayer::stop() {
    settleStart(QStringLiteral("to'xtatildi"));
    release();
    setState(State::stopped);
    co_return;
}

QCoro::Task<> QtClipPlayer::pause() {
    if (m_sink && m_state == State::playing) {
        m_pump.stop();
        m_tail.stop();
        m_sink->suspend();
        setState(State::paused);
    }
    co_return;
}

QCoro::Task<> QtClipPlayer::resume() {
    if (m_state == State::paused && m_sink) {
        m_sink->resume();
        setState(State::playing);
        pump();
        checkEnd();
        co_return;
    }
    if (!m_source)
        throw AudioPlayerError(QStringLiteral("manba yuklanmagan"));
    co_await play(*m_source);
}

QCoro::Task<> QtClipPlayer::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_sink)
        m_sink->setVolume(m_volume);
    co_return;
}

QCoro::Task<> QtClipPlayer::mixWithOthers() {
    // Each clip opens its own output stream, which the sound server mixes with every other one.
    co_return;
}
