#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace palvix::assets {

// One embedded file: its key ("/index.html") and its Brotli-compressed bytes.
struct AssetEntry {
  std::string_view key;
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t original_size;
};

// Immutable table over entries sorted by key (the embedder writes them sorted).
class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> sorted_entries) : entries_(sorted_entries) {}

  // Exact key match; decompresses on every call. nullopt when missing or undecodable.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

}  // namespace palvix::assets
