#pragma once

#include "platform/channel/channel_value.h"
#include "platform/platform_export.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The standard binary message codec: one type byte per value, little-endian numbers, doubles aligned to
// 8 bytes from the start of the message, sizes in one byte below 254, else 254 + 16 bits or 255 + 32 bits.
// Decoding never trusts a size it cannot back with bytes, and refuses values nested deeper than
// maxDepth, so a hostile message costs no more memory than its own length.
class KELMOR_PLATFORM_EXPORT StandardMessageCodec {
public:
    static constexpr int maxDepth = 64;

    static ChannelBytes encode(const ChannelValue& value);
    // The value, or nullopt when the bytes are not exactly one well-formed value; error (when given)
    // says why.
    static std::optional<ChannelValue> decode(const std::uint8_t* data, std::size_t size,
                                              std::string* error = nullptr);
    static std::optional<ChannelValue> decode(const ChannelBytes& bytes, std::string* error = nullptr) {
        return decode(bytes.data(), bytes.size(), error);
    }
};

// Appends values to a message and reads them back in order; the method codec strings several together.
class ChannelWriter {
public:
    explicit ChannelWriter(ChannelBytes& out)
        : m_out(out) {}
    void writeValue(const ChannelValue& value);

private:
    void writeSize(std::size_t size);
    template <typename T> void writeRaw(T value);
    void writeAlignment(std::size_t alignment);

    ChannelBytes& m_out;
};

class ChannelReader {
public:
    ChannelReader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size) {}
    // nullopt and error() set on malformed input.
    std::optional<ChannelValue> readValue();
    bool readByte(std::uint8_t& byte);
    bool atEnd() const { return m_pos == m_size; }
    const std::string& error() const { return m_error; }

private:
    std::optional<ChannelValue> readValue(int depth);
    bool readSize(std::size_t& size);
    template <typename T> bool readRaw(T& value);
    bool skipAlignment(std::size_t alignment);
    bool fail(std::string why);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::string m_error;
};
