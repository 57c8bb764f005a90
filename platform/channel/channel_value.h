#pragma once

#include "platform/platform_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// One value of the standard binary message codec. Plain standard C++ so that native plug-ins, which
// know nothing of Qt, can share it with the application.
class ChannelValue;
using ChannelBytes = std::vector<std::uint8_t>;
using ChannelList = std::vector<ChannelValue>;
// Entries in the order they were written; keys may be any value, texts in practice.
using ChannelMap = std::vector<std::pair<ChannelValue, ChannelValue>>;

class KELMOR_PLATFORM_EXPORT ChannelValue {
public:
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                 ChannelBytes, ChannelList, ChannelMap>;

    ChannelValue() = default;
    ChannelValue(std::nullptr_t) {}
    ChannelValue(bool value)
        : m_value(value) {}
    ChannelValue(std::int32_t value)
        : m_value(value) {}
    ChannelValue(std::int64_t value)
        : m_value(value) {}
    ChannelValue(double value)
        : m_value(value) {}
    ChannelValue(std::string value)
        : m_value(std::move(value)) {}
    ChannelValue(const char* value)
        : m_value(std::string(value)) {}
    ChannelValue(ChannelBytes value)
        : m_value(std::move(value)) {}
    ChannelValue(ChannelList value)
        : m_value(std::move(value)) {}
    ChannelValue(ChannelMap value)
        : m_value(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }
    // The value when it holds a T, else nullptr.
    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }
    template <typename T> T* as() { return std::get_if<T>(&m_value); }

    // The entry under a text key when this is a map that has one, else nullptr.
    const ChannelValue* find(std::string_view key) const;
    // An integer of either width.
    std::optional<std::int64_t> asInteger() const;

    const Variant& variant() const { return m_value; }
    bool operator==(const ChannelValue& other) const { return m_value == other.m_value; }

private:
    Variant m_value;
};
