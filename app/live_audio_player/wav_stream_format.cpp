// The stream's header reader on its own, so that it can be fuzzed without the player around it.
#include "app/live_audio_player/wav_stream_player.h"

#include <QtEndian>

namespace {

// The offsets read below all lie within these 44 bytes.
constexpr qsizetype kFormatHeaderSize = 44;

// Reads raw memory without a bounds check, so the caller must ensure four bytes at the offset. The
// bytes 44 AC 00 00 give 44100 on any host.
quint32 u32At(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 u16At(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

std::optional<QAudioFormat> WavStreamPlayer::formatOf(const QByteArray& header) {
    // The size test must stay first, as it guards the reads after it. Only plain PCM with a
    // 16-byte format chunk directly followed by "data" passes; an extra chunk between them is
    // refused.
    if (header.size() < kFormatHeaderSize || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE" ||
        header.mid(12, 4) != "fmt " || u32At(header, 16) != 16 || u16At(header, 20) != 1 ||
        header.mid(36, 4) != "data")
        return std::nullopt;
    const int channels = u16At(header, 22);
    // A rate too large for int turns negative and fails the lower bound below.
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
        // Other depths, such as 24 bits, are refused.
        return std::nullopt;
    }
    return format;
}
