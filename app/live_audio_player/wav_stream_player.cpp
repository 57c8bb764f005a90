#include "app/live_audio_player/wav_stream_player.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtEndian>

#include <qcoro/qcorosignal.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kHeaderSize = 44;

quint32 u32At(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16At(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

WavStreamPlayer::WavStreamPlayer(Events events, QObject* parent)
    : QObject(parent)
    , m_events(std::move(events)) {
    m_pump.setSingleShot(true);
    m_pump.setInterval(10);
    connect(&m_pump, &QTimer::timeout, this, &WavStreamPlayer::pump);
}

WavStreamPlayer::~WavStreamPlayer() {
    m_events = {};
    stop();
}

std::optional<QAudioFormat> WavStreamPlayer::formatOf(const QByteArray& header) {
    if (header.size() < kHeaderSize || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE" ||
        header.mid(12, 4) != "fmt " || u32At(header, 16) != 16 || u16At(header, 20) != 1 ||
        header.mid(36, 4) != "data")
        return std::nullopt;
    const int channels = u16At(header, 22);
    const int sampleRate = int(u32At(header, 24));
    const int bits = u16At(header, 34);
    if (channels < 1 || channels > 8 || sampleRate < 1000 || sampleRate > 384000)
        return std::nullopt;
    QAudioFormat format;
    format.setChannelCount(channels);
    format.setSampleRate(sampleRate);
    switch (bits) {
    case 8:
        format.setSampleFormat(QAudioFormat::UInt8);
        break;
    case 16:
        format.setSampleFormat(QAudioFormat::Int16);
        break;
    case 32:
        format.setSampleFormat(QAudioFormat::Int32);
        break;
    default:
        return std::nullopt;
    }
    return format;
}

QCoro::Task<> WavStreamPlayer::start(QUrl url, double volume, std::chrono::milliseconds limit) {
    stop();
    m_volume = volume;
    m_starting = true;
    m_startError.clear();
    m_header.clear();
    m_pending.clear();
    m_bytesPlayed = 0;
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    reply->setParent(this);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply)
            onData();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            onFinished();
        reply->deleteLater();
    });

    QPointer self(this);
    if (m_starting)
        co_await qCoro(this, &WavStreamPlayer::startSettled, limit);
    if (!self)
        throw LiveStreamError(u"pleyer yopildi"_s);
    if (m_starting) {
        stop();
        throw LiveStreamError(u"Oqim %1 ms ichida ochilmadi"_s.arg(limit.count()));
    }
    if (!m_startError.isEmpty())
        throw LiveStreamError(m_startError);
}

void WavStreamPlayer::onData() {
    QByteArray data = m_reply->readAll();
    if (!m_sink) {
        m_header += data;
        if (m_header.size() < kHeaderSize)
            return;
        const std::optional<QAudioFormat> format = formatOf(m_header.left(kHeaderSize));
        if (!format) {
            fail(u"Oqim PCM WAV emas"_s);
            return;
        }
        data = m_header.mid(kHeaderSize);
        m_header.clear();

        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            fail(u"Ovoz chiqarish qurilmasi topilmadi"_s);
            return;
        }
        m_sink = std::make_unique<QAudioSink>(device, *format);
        m_sink->setVolume(m_volume);
        m_sink->setBufferSize(format->bytesForDuration(150000));
        m_pendingLimit = format->bytesForDuration(2000000);
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::ActiveState) {
                settleStart({});
                setPlaying(true);
            } else if (state == QAudio::StoppedState && m_sink && m_sink->error() != QAudio::NoError) {
                fail(u"Ovoz chiqarish xatosi (%1)"_s.arg(int(m_sink->error())));
            } else if (state == QAudio::IdleState && !m_reply && m_pending.isEmpty()) {
                // The stream ended and every sample has been played.
                stop();
            }
        });
        m_output = m_sink->start();
        if (!m_output) {
            fail(u"Ovoz chiqarishni ochib bo'lmadi"_s);
            return;
        }
    }
    m_pending += data;
    if (m_pending.size() > m_pendingLimit) {
        // A live stream that outruns the output loses its oldest samples, never its latest.
        const int frame = m_sink->format().bytesPerFrame();
        const qsizetype drop = (m_pending.size() - m_pendingLimit / 2) / frame * frame;
        m_pending.remove(0, drop);
    }
    pump();
}

void WavStreamPlayer::pump() {
    if (!m_sink || !m_output)
        return;
    const int frame = m_sink->format().bytesPerFrame();
    const qsizetype room = std::min<qsizetype>(m_sink->bytesFree(), m_pending.size()) / frame * frame;
    if (room > 0) {
        const qint64 written = m_output->write(m_pending.constData(), room);
        if (written > 0) {
            m_pending.remove(0, written);
            m_bytesPlayed += written;
        }
    }
    if (!m_pending.isEmpty())
        m_pump.start();
}

void WavStreamPlayer::onFinished() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    const QString error = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    if (m_starting) {
        fail(error.isEmpty() ? u"Oqim ma'lumotsiz tugadi"_s : error);
        return;
    }
    if (!error.isEmpty() && m_events.error)
        m_events.error(error);
    if (m_pending.isEmpty() && (!m_sink || m_sink->state() != QAudio::ActiveState))
        stop();
}

void WavStreamPlayer::fail(const QString& error) {
    if (m_starting) {
        release();
        settleStart(error);
        setPlaying(false);
        return;
    }
    stop();
    if (m_events.error)
        m_events.error(error);
}

void WavStreamPlayer::settleStart(const QString& error) {
    if (!m_starting)
        return;
    m_starting = false;
    m_startError = error;
    Q_EMIT startSettled();
}

void WavStreamPlayer::stop() {
    release();
    settleStart(u"to'xtatildi"_s);
    setPlaying(false);
}

void WavStreamPlayer::release() {
    m_pump.stop();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->abort();
    }
    if (m_sink) {
        auto sink = std::move(m_sink);
        sink->disconnect(this);
        sink->stop();
    }
    m_output = nullptr;
    m_pending.clear();
    m_header.clear();
}

void WavStreamPlayer::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_sink)
        m_sink->setVolume(m_volume);
}

void WavStreamPlayer::setPlaying(bool playing) {
    if (m_playing == playing)
        return;
    m_playing = playing;
    if (m_events.playingChanged)
        m_events.playingChanged(playing);
}
