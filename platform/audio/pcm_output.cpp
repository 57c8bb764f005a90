#include "platform/audio/pcm_output.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace {
constexpr int kPumpMs = 10;
// The sound server's period: what the device may still hold when its buffer reads as free.
constexpr qint64 kPeriodUs = 20000;
// Polls of the device without progress after which it is taken to have run dry.
constexpr int kStillPolls = 3;
} // namespace

PcmOutput::PcmOutput(QAudioFormat format, int bufferUs, QObject* parent)
    : QObject(parent)
    , m_format(format)
    , m_bufferUs(bufferUs) {
    m_pump.setSingleShot(true);
    m_pump.setInterval(kPumpMs);
    connect(&m_pump, &QTimer::timeout, this, &PcmOutput::pump);
}

PcmOutput::~PcmOutput() {
    close();
}

bool PcmOutput::open(QString* error) {
    close();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        if (error)
            *error = QStringLiteral("Ovoz chiqarish qurilmasi topilmadi");
        return false;
    }
    m_sink = std::make_unique<QAudioSink>(device, m_format);
    m_sink->setBufferSize(m_format.bytesForDuration(m_bufferUs));
    m_sink->setVolume(m_volume);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (!m_sink)
            return;
        if (state == QAudio::ActiveState) {
            if (!m_active) {
                m_active = true;
                Q_EMIT started();
            }
        } else if (state == QAudio::IdleState) {
            m_active = false;
            pump();
            // Idle after samples were written: the device ran dry, having played them all.
            if (m_queue.isEmpty() && m_sink && m_sink->state() == QAudio::IdleState && m_unheard) {
                m_unheard = false;
                Q_EMIT drained();
            }
        } else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
            const QString error = QStringLiteral("ovoz chiqarish xatosi %1").arg(int(m_sink->error()));
            close();
            Q_EMIT failed(error);
        }
    });
    m_output = m_sink->start();
    if (!m_output) {
        close();
        if (error)
            *error = QStringLiteral("Ovoz chiqarishni ochib bo'lmadi");
        return false;
    }
    m_appended = 0;
    m_written = 0;
    m_capacity = m_sink->bytesFree();
    m_lastFree = -1;
    m_stillPolls = 0;
    m_active = false;
    m_unheard = false;
    return true;
}

void PcmOutput::close() {
    m_pump.stop();
    if (m_sink) {
        // Closing may happen inside one of the sink's own signals: it goes once that has returned.
        QAudioSink* sink = m_sink.release();
        sink->disconnect(this);
        sink->stop();
        sink->deleteLater();
    }
    m_output = nullptr;
    m_queue.clear();
    m_unheard = false;
    m_active = false;
}

void PcmOutput::append(const QByteArray& pcm) {
    if (pcm.isEmpty())
        return;
    const int frame = m_format.bytesPerFrame();
    if (m_trim) {
        if (const qint64 surplus = m_trim->onArrival(m_queue.size(), pcm.size(), frame); surplus > 0)
            m_queue.remove(0, std::min<qint64>(surplus, m_queue.size()));
    }
    m_queue += pcm;
    m_appended += pcm.size();
    if (m_queueLimit > 0 && m_queue.size() > m_queueLimit) {
        const qsizetype drop = (m_queue.size() - m_queueLimit / 2) / frame * frame;
        m_queue.remove(0, drop);
    }
    pump();
}

void PcmOutput::appendSilence(qint64 us) {
    if (us <= 0)
        return;
    const int frame = m_format.bytesPerFrame();
    const qint64 bytes = m_format.bytesForDuration(us) / frame * frame;
    // Unsigned 8-bit samples are silent at their middle value.
    append(QByteArray(bytes, m_format.sampleFormat() == QAudioFormat::UInt8 ? char(0x80) : char(0)));
}

void PcmOutput::clearQueue() {
    m_appended -= m_queue.size();
    m_queue.clear();
}

void PcmOutput::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_sink)
        m_sink->setVolume(m_volume);
}

void PcmOutput::suspend() {
    m_pump.stop();
    if (m_sink)
        m_sink->suspend();
}

void PcmOutput::resume() {
    if (m_sink)
        m_sink->resume();
    pump();
}

qint64 PcmOutput::playedUs() const {
    return m_sink ? m_sink->processedUSecs() : 0;
}

bool PcmOutput::isDrained() const {
    return m_queue.isEmpty() && (!m_sink || !m_unheard);
}

void PcmOutput::pump() {
    if (!m_sink || !m_output || m_sink->state() == QAudio::SuspendedState)
        return;
    const int frame = m_format.bytesPerFrame();
    const qsizetype room = std::min<qsizetype>(m_sink->bytesFree(), m_queue.size()) / frame * frame;
    if (room > 0) {
        const qint64 written = m_output->write(m_queue.constData(), room);
        if (written > 0) {
            m_queue.remove(0, written);
            m_written += written;
            m_unheard = true;
            m_stillPolls = 0;
            m_lastFree = -1;
        }
    }
    if (!m_queue.isEmpty() || m_unheard)
        m_pump.start();
    if (m_queue.isEmpty() && m_unheard && deviceRanDry()) {
        m_unheard = false;
        m_pump.stop();
        Q_EMIT drained();
    }
}

bool PcmOutput::deviceRanDry() {
    // Not every backend reports running dry as a state change. The device's buffer that is all free
    // again says the same, within one period; so does a buffer that stops draining: a sound server
    // keeps back the last few milliseconds of a stream that runs dry until more comes (a sound that
    // must be heard to its end is followed by a little silence, see appendSilence()).
    const qint64 period = m_format.bytesForDuration(kPeriodUs);
    const qint64 free = m_sink->bytesFree();
    // What the device takes may differ from the size asked for: its largest free space is its size.
    m_capacity = std::max(m_capacity, free);
    if (free >= m_capacity - period)
        return true;
    m_stillPolls = free == m_lastFree ? m_stillPolls + 1 : 0;
    m_lastFree = free;
    return m_stillPolls >= kStillPolls;
}
