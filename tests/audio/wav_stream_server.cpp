/*
 * Plays the part of a WAV-over-HTTP source whose behaviour is picked by the mode. Each accepted
 * socket goes to serve(), which collects the request head, answers it once and then either sends a
 * header and adds the socket to the listeners, sends other bytes, sends nothing more, or parks it
 * for release(). One timer drives feed(), which writes the same tone chunk to the connected
 * listeners. start() must succeed before url() names a usable port.
 */
#include "tests/audio/wav_stream_server.h"

#include <QtEndian>

#include <utility>

#include <cmath>
#include <numbers>

namespace {
constexpr int kRate = 48000;
constexpr int kChunkMs = 20;
} // namespace

WavStreamServer::WavStreamServer(Mode mode, QObject* parent)
    : QTcpServer(parent)
    , m_mode(mode) {
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = nextPendingConnection())
            serve(socket);
    });
    m_feed.setInterval(kChunkMs);
    connect(&m_feed, &QTimer::timeout, this, &WavStreamServer::feed);
}

bool WavStreamServer::start() {
    return listen(QHostAddress::LocalHost, 0);
}

QString WavStreamServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/stream").arg(serverPort());
}

QByteArray WavStreamServer::wavHeader(int sampleRate, int channels, int bits) {
    QByteArray header(44, '\0');
    char* h = header.data();
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, h + at); };
    const auto put16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, h + at); };
    memcpy(h, "RIFF", 4);
    // The RIFF and data sizes are set to the largest 32-bit value because the stream has no known
    // length.
    put32(4, 0xFFFFFFFFu);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, quint16(channels));
    put32(24, quint32(sampleRate));
    // Bytes per second: 48000 Hz, 2 channels and 16 bits give 192000.
    put32(28, quint32(sampleRate * channels * (bits / 8)));
    put16(32, quint16(channels * (bits / 8)));
    put16(34, quint16(bits));
    memcpy(h + 36, "data", 4);
    put32(40, 0xFFFFFFFFu);
    return header;
}

void WavStreamServer::serve(QTcpSocket* socket) {
    ++m_connections;
    socket->setParent(this);
    // Shared with the lambda so that a head arriving in pieces is gathered across readyRead
    // signals.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        // Once the blank line has been seen the request is answered; later bytes must not trigger
        // a second answer.
        if (request->contains("\r\n\r\n"))
            return;
        *request += socket->readAll();
        if (!request->contains("\r\n\r\n"))
            return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nCache-Control: no-cache, no-store\r\n"
                      "Content-Length: 2147483647\r\n\r\n");
        switch (m_mode) {
        case Mode::tone:
            socket->write(wavHeader(kRate, 2, 16));
            m_listeners.append(socket);
            if (!m_feed.isActive())
                m_feed.start();
            // Sends a chunk at once instead of waiting for the next tick; other listeners receive
            // it too.
            feed();
            break;
        case Mode::notWav:
            socket->write(QByteArrayLiteral("ID3\x04 this is an mp3, not a wav stream..............."));
            break;
        case Mode::nothing:
            break;
        case Mode::held:
            m_held.append(socket);
            break;
        }
    });
}

void WavStreamServer::feed() {
    QByteArray chunk;
    // 48000 * 20 / 1000 = 960 frames, or 3840 bytes at 4 bytes a frame.
    const int frames = kRate * kChunkMs / 1000;
    chunk.resize(frames * 4);
    auto* out = reinterpret_cast<qint16*>(chunk.data());
    // m_frame runs on across calls, so the sine has no phase jump between chunks.
    for (int i = 0; i < frames; ++i, ++m_frame) {
        const auto v = qint16(12000 * std::sin(2 * std::numbers::pi * 440.0 * double(m_frame) / kRate));
        out[2 * i] = qToLittleEndian(v);
        out[2 * i + 1] = qToLittleEndian(v);
    }
    for (const auto& socket : m_listeners) {
        // The QPointer turns null once a disconnected socket has been deleted, so dead entries are
        // skipped.
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(chunk);
    }
}

void WavStreamServer::release() {
    // Emptying m_held first means a second release() can't send these sockets another header.
    for (const auto& socket : std::exchange(m_held, {})) {
        if (!socket)
            continue;
        socket->write(wavHeader(kRate, 2, 16));
        m_listeners.append(socket);
    }
    if (!m_feed.isActive())
        m_feed.start();
    feed();
}

void WavStreamServer::endStreams() {
    m_feed.stop();
    // The list is emptied before disconnecting, so a later feed() has none of these sockets to
    // write to.
    for (const auto& socket : std::exchange(m_listeners, {})) {
        if (socket)
            socket->disconnectFromHost();
    }
}
