#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace palvix::assets {

// Recognises a type by the leading bytes alone (images, media, fonts, archives, documents,
// executables, HTML, XML, shell scripts). nullopt when nothing matches.
std::optional<std::string> sniff_mime_type(std::span<const std::uint8_t> bytes);

// The MIME type of an answer: the sniffed type unless the path is an SVG or the sniffed type is
// plain text, else the extension table.
std::string mime_type_for(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace palvix::assets
