/*
 * Maps a request URI to an embedded asset. request_path cuts the URI down to a raw path, which
 * resolve_asset normalises, tries under several keys in the table, and returns with a MIME type.
 * An empty path stands for index.html, so a URI that request_path rejects also ends there.
 */
#include "host/assets/asset_resolver.h"

#include <array>

#include "base/percent_decoding.h"
#include "base/utf8.h"
#include "host/assets/mime_type.h"

namespace palvix::assets {

namespace {

std::string lookup_key(std::string_view text) {
  return text.starts_with('/') ? std::string(text) : "/" + std::string(text);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string request_path(std::string_view uri, std::string_view origin) {
  const auto cut = uri.find_first_of("?#");
  if (cut != std::string_view::npos) uri = uri.substr(0, cut);
  if (!uri.starts_with(origin)) return {};
  const std::string_view rest = uri.substr(origin.size());
  // "palvix://localhostile/x" shares the prefix but names another host.
  if (!rest.empty() && rest.front() != '/') return {};
  return std::string(rest);
}

std::string percent_decode_lossy(std::string_view text) {
  return utf8_lossy(percent_decode_lenient(text));
}

Result<AssetAnswer> resolve_asset(const AssetTable& table, std::string_view raw_path) {
  std::string_view trimmed = raw_path;
  // Trimmed before decoding, so only a literal slash is dropped, and only one. "/" becomes empty
  // and so selects index.html.
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = percent_decode_lossy(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // "/docs/" is normalised to "docs" and tries "/docs", "/docs.html", "/docs/index.html", then
  // "/index.html".
  const std::array candidates{lookup_key(path), lookup_key(path + ".html"),
                              lookup_key(path + "/index.html"), std::string("/index.html")};
  for (const auto& key : candidates) {
    auto bytes = table.get(key);
    if (!bytes) continue;
    if (ends_with(key, ".html")) {
      // The HTML pass: re-encode as UTF-8; with no policy configured nothing else changes.
      const std::string text =
          utf8_lossy({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
      bytes->assign(text.begin(), text.end());
    }
    // Takes the requested path, not the key that matched: "about" served from "/about.html" has no
    // extension, and still gets text/html by default if its bytes are not recognised.
    std::string mime = mime_type_for(*bytes, path);
    return AssetAnswer{std::move(*bytes), std::move(mime), std::nullopt};
  }
  return Error{"asset not found: " + path};
}

}  // namespace palvix::assets
