/*
 * Chooses a MIME type from a file's bytes, and from its path where the bytes settle nothing.
 * mime_type_for combines the two: it calls sniff_mime_type, which tries the RIFF and ftyp
 * containers, then the signature table, then the HTML test, and takes the first hit. The functions
 * keep no state, and lengths are checked before bytes are compared, so empty or short input simply
 * fails to match.
 */
#include "host/assets/mime_type.h"

#include <array>
#include <cctype>
#include <cstring>

namespace palvix::assets {

namespace {

// The magic is a string_view with its own length because several signatures contain zero bytes,
// which would end a C string early.
struct Signature {
  std::size_t offset;
  std::string_view magic;
  const char* mime;
};

using namespace std::string_view_literals;

// Checked in order; the first match wins.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "icns"sv, "image/x-icns"},
    Signature{0, "%PDF"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0,
              "\x7F"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "\xCF\xFA\xED\xFE"sv, "application/x-mach-binary"},
    Signature{0, "\xCA\xFE\xBA\xBE"sv, "application/x-mach-binary"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "<?xml"sv, "text/xml"},
    Signature{0, "#!"sv, "text/x-shellscript"},
};

// The length test comes first so that memcmp never reads past the end. The tar signature, five
// bytes at offset 257, needs at least 262 bytes of input.
bool has_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() &&
         std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

bool is_html_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// A document that starts (after white space) with a doctype, a comment or one of the usual HTML
// tags followed by a space or ">".
bool looks_like_html(std::span<const std::uint8_t> bytes) {
  // Kept in upper case because the input is upper-cased before the comparison; a lower-case letter
  // here would never match.
  static constexpr std::array kTags{"<!DOCTYPE HTML"sv,
                                    "<HTML"sv,
                                    "<HEAD"sv,
                                    "<SCRIPT"sv,
                                    "<IFRAME"sv,
                                    "<H1"sv,
                                    "<DIV"sv,
                                    "<FONT"sv,
                                    "<TABLE"sv,
                                    "<A"sv,
                                    "<STYLE"sv,
                                    "<TITLE"sv,
                                    "<B"sv,
                                    "<BODY"sv,
                                    "<BR"sv,
                                    "<P"sv,
                                    "<!--"sv};
  std::size_t i = 0;
  // Steps over a UTF-8 byte order mark, which would otherwise hide the first tag.
  if (has_at(bytes, 0, "\xEF\xBB\xBF"sv)) i = 3;
  while (i < bytes.size() && is_html_space(bytes[i])) ++i;
  for (std::string_view tag : kTags) {
    // The extra byte is the one after the tag, read below as next; input that ends right at the
    // tag does not count.
    if (bytes.size() < i + tag.size() + 1) continue;
    bool match = true;
    for (std::size_t k = 0; k < tag.size() && match; ++k) {
      match = std::toupper(bytes[i + k]) == static_cast<unsigned char>(tag[k]);
    }
    const std::uint8_t next = bytes[i + tag.size()];
    // The following byte keeps short tags from matching longer ones. For "<body>", "<B" fits but
    // is followed by "o", so the loop goes on to "<BODY", which is followed by ">". A comment
    // needs no such delimiter.
    if (match && (tag == "<!--" || next == ' ' || next == '>')) return true;
  }
  return false;
}

// Both containers put their kind at offset 8. In RIFF, bytes 4 to 7 hold a size; in the other,
// bytes 0 to 3 do, which is why "ftyp" is looked for at offset 4.
std::optional<std::string> sniff_riff_or_ftyp(std::span<const std::uint8_t> bytes) {
  if (has_at(bytes, 0, "RIFF"sv)) {
    if (has_at(bytes, 8, "WAVE"sv)) return "audio/x-wav";
    if (has_at(bytes, 8, "AVI "sv)) return "video/x-msvideo";
    if (has_at(bytes, 8, "WEBP"sv)) return "image/webp";
  }
  if (has_at(bytes, 4, "ftyp"sv)) {
    if (has_at(bytes, 8, "avif"sv)) return "image/avif";
    if (has_at(bytes, 8, "heic"sv)) return "image/heif";
    if (has_at(bytes, 8, "qt  "sv)) return "video/quicktime";
    if (has_at(bytes, 8, "M4A "sv)) return "audio/m4a";
    // A brand not listed above counts as MP4.
    return "video/mp4";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> sniff_mime_type(std::span<const std::uint8_t> bytes) {
  if (auto media = sniff_riff_or_ftyp(bytes)) return media;
  for (const auto& sig : kSignatures) {
    if (has_at(bytes, sig.offset, sig.magic)) return std::string(sig.mime);
  }
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string mime_type_for(std::span<const std::uint8_t> bytes, std::string_view path) {
  // SVG goes by its extension, because its text may open with "<?xml" or a comment and would be
  // sniffed as text/xml or text/html.
  const bool is_svg = path.size() >= 4 && path.substr(path.size() - 4) == ".svg";
  if (!is_svg) {
    if (auto sniffed = sniff_mime_type(bytes); sniffed && *sniffed != "text/plain") {
      return *sniffed;
    }
  }
  const auto dot = path.rfind('.');
  // Without a dot the whole path is compared, so a file named just "json" gets application/json.
  // The comparisons are case-sensitive.
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "html") return "text/html";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "bin") return "application/octet-stream";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  // Unknown or absent extensions end here, which suits page paths such as "docs/about".
  return "text/html";
}

}  // namespace palvix::assets
