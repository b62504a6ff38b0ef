#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "base/web_message.h"

namespace palvix::commands {

// A preview answer that says why it shows nothing, in plain text.
WebResponse plain_text_answer(int status, std::string_view text);

// The answer that shows an open PDF of `size` bytes (`body`, from its start): whole, or with a
// `range` header ("bytes=0-1023") only that part (206), or 416 past the end. The viewer fetches
// what it shows a range at a time instead of the whole file.
WebResponse answer_pdf_range(std::shared_ptr<FileBody> body, std::uint64_t size,
                             std::optional<std::string_view> range);

}  // namespace palvix::commands
