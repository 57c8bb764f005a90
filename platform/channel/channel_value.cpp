/*
 * Looks up map entries by text key with a linear search and reads integers of either width as 64
 * bits.
 */
#include "platform/channel/channel_value.h"

const ChannelValue* ChannelValue::find(std::string_view key) const {
    const auto* map = as<ChannelMap>();
    if (!map)
        return nullptr;
    // Keys that are not texts are skipped; among duplicates the first wins.
    for (const auto& [k, v] : *map) {
        if (const auto* text = k.as<std::string>(); text && *text == key)
            return &v;
    }
    return nullptr;
}

std::optional<std::int64_t> ChannelValue::asInteger() const {
    if (const auto* v = as<std::int32_t>())
        return *v;
    if (const auto* v = as<std::int64_t>())
        return *v;
    return std::nullopt;
}
