#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace palvix::bridge {

// Scripts that call into the page side of the bridge (window.__PALVIX_INTERNALS__).

// runCallback(<id>, <js_value>); `js_value` is a JavaScript expression, usually JSON text.
std::string run_callback_script(std::uint32_t callback_id, std::string_view js_value);

// fetchChannelData(<channel>, <index>, <data id>): the page fetches a queued channel message.
std::string fetch_channel_data_script(std::uint32_t channel_id, std::uint64_t index,
                                      std::uint32_t data_id);

// bytesFromBase64("<base64>"): an expression that yields the bytes as a Uint8Array.
std::string bytes_from_base64_expression(std::span<const std::uint8_t> bytes);

}  // namespace palvix::bridge
