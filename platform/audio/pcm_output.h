#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/audio/standing_delay_trim.h"

#include <memory>
#include <optional>

class QAudioSink;
#include <QIODevice>

// One output stream on the default sound device that PCM is pushed into as it drains: samples are
// queued here and handed to the device whenever it has room. Used by everything that plays decoded
// or received PCM (announcement clips, the live stream, a broadcast).
class PcmOutput : public QObject {
    Q_OBJECT
public:
    // bufferUs: how much the device may hold ahead of what is heard.
    PcmOutput(QAudioFormat format, int bufferUs, QObject* parent = nullptr);
    ~PcmOutput() override;

    const QAudioFormat& format() const { return m_format; }

    // Opens the stream (again) on the current default device; the error text on failure.
    bool open(QString* error);
    void close();
    bool isOpen() const { return m_output != nullptr; }

    // Queues samples (whole frames) after everything queued before.
    void append(const QByteArray& pcm);
    // Queues silence of the given length.
    void appendSilence(qint64 us);
    // Drops what is queued and not yet handed to the device.
    void clearQueue();
    // More queued than this: the oldest samples are dropped down to half of it (a live stream that
    // outruns the device keeps its latest samples). 0: no limit.
    void setQueueLimit(qint64 bytes) { m_queueLimit = bytes; }
    // Live streams: what stays queued through a window of arrivals beyond the target is dropped at the
    // window's end (see StandingDelayTrim).
    void setStandingDelayTrim(qint64 targetBytes, qint64 windowBytes) {
        m_trim.emplace(targetBytes, windowBytes);
    }

    void setVolume(double volume);
    void suspend();
    void resume();

    // Bytes handed to append() or appendSilence() since open().
    qint64 bytesAppended() const { return m_appended; }
    // Bytes handed to the device since open().
    qint64 bytesWritten() const { return m_written; }
    qint64 queuedBytes() const { return m_queue.size(); }
    // Microseconds of the stream that the device has played since open().
    qint64 playedUs() const;
    // Everything appended has been handed over and the device ran dry. A sound server may keep back the
    // last few milliseconds of a stream that runs dry: end a sound with deviceHoldbackUs() of silence
    // for all of it to be heard.
    bool isDrained() const;
    qint64 deviceHoldbackUs() const { return m_bufferUs; }

Q_SIGNALS:
    // The device started playing samples.
    void started();
    // The device ran dry with nothing queued: everything appended has been heard.
    void drained();
    // The device failed after it was opened.
    void failed(const QString& error);

private:
    void pump();
    bool deviceRanDry();

    QAudioFormat m_format;
    int m_bufferUs;
    std::unique_ptr<QAudioSink> m_sink;
    QPointer<QIODevice> m_output;
    QByteArray m_queue;
    qint64 m_queueLimit = 0;
    std::optional<StandingDelayTrim> m_trim;
    qint64 m_appended = 0;
    qint64 m_written = 0;
    // The device's buffer size as it shows when empty.
    qint64 m_capacity = 0;
    qint64 m_lastFree = -1;
    int m_stillPolls = 0;
    double m_volume = 1.0;
    // The device is playing.
    bool m_active = false;
    // Samples were handed to the device since it last ran dry.
    bool m_unheard = false;
    QTimer m_pump;
};
