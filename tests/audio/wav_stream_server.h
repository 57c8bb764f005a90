#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Serves an endless-looking WAV stream over HTTP on a free loopback port, the way a remote's broadcast
// does: the 44-byte header, then a 440 Hz tone in real time.
class WavStreamServer : public QTcpServer {
    Q_OBJECT
public:
    // held: the answer's head goes out at once, the WAV header and the tone only after release().
    enum class Mode { tone, notWav, nothing, held };

    explicit WavStreamServer(Mode mode = Mode::tone, QObject* parent = nullptr);

    bool start();
    QString url() const;

    static QByteArray wavHeader(int sampleRate, int channels, int bits);

    int connections() const { return m_connections; }
    // Streams whose request was read and that wait for release().
    int heldStreams() const { return int(m_held.size()); }
    // Sends the held streams their header and starts the tone.
    void release();
    // Closes every stream, as a broadcast that ends does.
    void endStreams();

private:
    void serve(QTcpSocket* socket);
    void feed();

    Mode m_mode;
    int m_connections = 0;
    QList<QPointer<QTcpSocket>> m_listeners;
    QList<QPointer<QTcpSocket>> m_held;
    QTimer m_feed;
    qint64 m_frame = 0;
};
