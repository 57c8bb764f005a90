/*
 * Turns a ChannelValue into bytes and back. Each value is a type tag followed by its payload, and
 * lists and maps recurse for their elements. The writer appends to a vector it is given; the
 * reader moves a position through a buffer and gives up at the first failure, keeping the reason.
 * Padding is counted from the start of the buffer, so both sides must take the same steps in the
 * same order.
 */
#include "platform/channel/standard_message_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {
// These numbers are the wire format: changing one makes existing messages unreadable. Values not
// listed here are rejected by readValue.
enum Type : std::uint8_t {
    typeNull = 0,
    typeTrue = 1,
    typeFalse = 2,
    typeInt32 = 3,
    typeInt64 = 4,
    typeFloat64 = 6,
    typeString = 7,
    typeBytes = 8,
    typeList = 12,
    typeMap = 13,
};

// Reversing bytes is its own inverse, so the same function serves writing and reading; on
// little-endian machines it returns the value unchanged.
template <typename T> T toLittle(T value) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
        std::reverse(bytes.begin(), bytes.end());
        return std::bit_cast<T>(bytes);
    }
    return value;
}
} // namespace

ChannelBytes StandardMessageCodec::encode(const ChannelValue& value) {
    ChannelBytes out;
    ChannelWriter(out).writeValue(value);
    return out;
}

std::optional<ChannelValue> StandardMessageCodec::decode(const std::uint8_t* data, std::size_t size,
                                                         std::string* error) {
    ChannelReader reader(data, size);
    auto value = reader.readValue();
    // A valid value followed by leftover bytes is refused as a whole, so the buffer must hold
    // exactly one value.
    if (value && !reader.atEnd()) {
        if (error)
            *error = "bytes after the value";
        return std::nullopt;
    }
    if (!value && error)
        *error = reader.error();
    return value;
}

template <typename T> void ChannelWriter::writeRaw(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    value = toLittle(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    m_out.insert(m_out.end(), bytes, bytes + sizeof(T));
}

// Small sizes take one byte; 254 and 255 are markers for a 16-bit or 32-bit size that follows. So
// 253 is written as 253, 300 as 254, 44, 1, and 70000 as 255, 112, 17, 1, 0.
void ChannelWriter::writeSize(std::size_t size) {
    if (size < 254) {
        m_out.push_back(std::uint8_t(size));
    } else if (size <= 0xffff) {
        m_out.push_back(254);
        writeRaw(std::uint16_t(size));
    } else {
        m_out.push_back(255);
        writeRaw(std::uint32_t(size));
    }
}

// Pads with zeros to the next multiple of alignment and adds nothing when already on one. A lone
// double has its tag at offset 0, then 7 zeros, then its 8 bytes from offset 8, making 16 in all.
void ChannelWriter::writeAlignment(std::size_t alignment) {
    if (auto mod = m_out.size() % alignment)
        m_out.insert(m_out.end(), alignment - mod, 0);
}

// The variant's exact type picks the tag, so an int32 and an int64 of equal value are written
// differently and come back with their own width.
void ChannelWriter::writeValue(const ChannelValue& value) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                m_out.push_back(typeNull);
            } else if constexpr (std::is_same_v<T, bool>) {
                m_out.push_back(v ? typeTrue : typeFalse);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                m_out.push_back(typeInt32);
                writeRaw(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                m_out.push_back(typeInt64);
                writeRaw(v);
            } else if constexpr (std::is_same_v<T, double>) {
                m_out.push_back(typeFloat64);
                // Padding comes after the tag, because it is the number itself that must start on
                // a multiple of 8.
                writeAlignment(8);
                writeRaw(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                m_out.push_back(typeString);
                writeSize(v.size());
                m_out.insert(m_out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, ChannelBytes>) {
                m_out.push_back(typeBytes);
                writeSize(v.size());
                m_out.insert(m_out.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, ChannelList>) {
                m_out.push_back(typeList);
                writeSize(v.size());
                for (const auto& item : v)
                    writeValue(item);
            } else if constexpr (std::is_same_v<T, ChannelMap>) {
                m_out.push_back(typeMap);
                writeSize(v.size());
                // Entries keep the map's order, each key directly before its item; the size
                // written above counts pairs, not values.
                for (const auto& [key, item] : v) {
                    writeValue(key);
                    writeValue(item);
                }
            }
        },
        value.variant());
}

// Keeps only the first reason, which is the one closest to the cause, and returns false so that
// callers can write "return fail(...)".
bool ChannelReader::fail(std::string why) {
    if (m_error.empty())
        m_error = std::move(why);
    return false;
}

template <typename T> bool ChannelReader::readRaw(T& value) {
    // Compares against the bytes left instead of adding to m_pos, so the sum cannot overflow; this
    // relies on m_pos never passing m_size.
    if (m_size - m_pos < sizeof(T))
        return fail("message ends inside a number");
    // Copied rather than read through a cast pointer, since the position need not be aligned for
    // T.
    std::memcpy(&value, m_data + m_pos, sizeof(T));
    value = toLittle(value);
    m_pos += sizeof(T);
    return true;
}

// Undoes writeSize, but also accepts a longer form than needed: 254, 5, 0 reads as 5. The size is
// not checked against the remaining bytes here; callers must do that before using it.
bool ChannelReader::readSize(std::size_t& size) {
    std::uint8_t first = 0;
    if (!readRaw(first))
        return false;
    if (first < 254) {
        size = first;
    } else if (first == 254) {
        std::uint16_t s = 0;
        if (!readRaw(s))
            return false;
        size = s;
    } else {
        std::uint32_t s = 0;
        if (!readRaw(s))
            return false;
        size = s;
    }
    return true;
}

// Mirrors writeAlignment: from position 1 with alignment 8 it skips 7 bytes, from position 8 none.
// The skipped bytes are not inspected.
bool ChannelReader::skipAlignment(std::size_t alignment) {
    std::size_t mod = m_pos % alignment;
    if (!mod)
        return true;
    if (m_size - m_pos < alignment - mod)
        return fail("message ends inside padding");
    m_pos += alignment - mod;
    return true;
}

std::optional<ChannelValue> ChannelReader::readValue() {
    return readValue(0);
}

std::optional<ChannelValue> ChannelReader::readValue(int depth) {
    // The outermost value has depth 0 and each container adds one. The limit bounds the recursion,
    // so a deeply nested message fails with an error instead of exhausting the stack.
    if (depth > StandardMessageCodec::maxDepth) {
        fail("values nested too deeply");
        return std::nullopt;
    }
    std::uint8_t type = 0;
    if (!readRaw(type))
        return std::nullopt;
    switch (type) {
    case typeNull:
        return ChannelValue();
    case typeTrue:
        return ChannelValue(true);
    case typeFalse:
        return ChannelValue(false);
    case typeInt32: {
        std::int32_t v = 0;
        if (!readRaw(v))
            return std::nullopt;
        return ChannelValue(v);
    }
    case typeInt64: {
        std::int64_t v = 0;
        if (!readRaw(v))
            return std::nullopt;
        return ChannelValue(v);
    }
    case typeFloat64: {
        double v = 0;
        if (!skipAlignment(8) || !readRaw(v))
            return std::nullopt;
        return ChannelValue(v);
    }
    case typeString:
    case typeBytes: {
        std::size_t size = 0;
        if (!readSize(size))
            return std::nullopt;
        // Checked before the copy is made, so a false size neither reads past the buffer nor
        // allocates memory for it.
        if (m_size - m_pos < size) {
            fail("size larger than the message");
            return std::nullopt;
        }
        const auto* begin = m_data + m_pos;
        m_pos += size;
        // The length is explicit, so zero bytes inside a text survive.
        if (type == typeString)
            return ChannelValue(std::string(reinterpret_cast<const char*>(begin), size));
        return ChannelValue(ChannelBytes(begin, begin + size));
    }
    case typeList:
    case typeMap: {
        std::size_t count = 0;
        if (!readSize(count))
            return std::nullopt;
        // Every element takes at least one byte (two for a map entry): refuse counts the bytes cannot hold.
        const std::size_t least = type == typeMap ? 2 : 1;
        // Dividing avoids the overflow that count * least could cause. With 5 bytes left, a map of
        // 3 entries is refused because 5 / 2 gives 2. Passing this test also bounds the reserve
        // calls below.
        if ((m_size - m_pos) / least < count) {
            fail("count larger than the message");
            return std::nullopt;
        }
        if (type == typeList) {
            ChannelList list;
            list.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                auto item = readValue(depth + 1);
                // One bad element discards the whole list; the inner call has already recorded
                // why.
                if (!item)
                    return std::nullopt;
                list.push_back(std::move(*item));
            }
            return ChannelValue(std::move(list));
        }
        ChannelMap map;
        map.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Keys go through the full reader, so they may be of any type, and duplicates are kept
            // as separate entries.
            auto key = readValue(depth + 1);
            if (!key)
                return std::nullopt;
            auto item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            map.emplace_back(std::move(*key), std::move(*item));
        }
        return ChannelValue(std::move(map));
    }
    default:
        fail("unknown type " + std::to_string(type));
        return std::nullopt;
    }
}

// Gives code outside this file a way to take a single byte, as the readRaw template is defined
// only here.
bool ChannelReader::readByte(std::uint8_t& byte) {
    return readRaw(byte);
}
