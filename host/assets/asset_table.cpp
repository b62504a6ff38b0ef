/*
 * Finds an embedded file by binary search, which relies on the entries being sorted by key, and
 * unpacks it into a new buffer.
 */
#include "host/assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace palvix::assets {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return std::nullopt;

  std::vector<std::uint8_t> out(it->original_size);
  // Goes in as the buffer's capacity and comes back as the number of bytes written, so a short
  // result is caught below.
  std::size_t decoded_size = out.size();
  const auto result =
      BrotliDecoderDecompress(it->compressed_size, it->compressed, &decoded_size, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != it->original_size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace palvix::assets
