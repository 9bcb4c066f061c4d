// Runtime side of the embedded asset table: exact-path lookup and Brotli decoding.
#include "velmo/manifest/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace velmo::manifest {
namespace {

// Looks up files by exact path and unpacks their Brotli streams into buffers the caller owns.
// asset_slot proposes one slot, the stored path confirms it, and find_asset then decompresses anew
// on each call. Script hashes for a page use the same slot-then-compare lookup on a second map.
constexpr std::size_t decode_step = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view path) noexcept {
  const auto slot = asset_slot(table.displacements, table.entries.size(), table.hash_key, path);
  if (!slot) return nullptr;
  const AssetEntry& entry = table.entries[slot->slot];
  // A path outside the table also lands on some slot, so only this comparison tells a hit from a
  // miss.
  return entry.path == path ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  // Thrown, since an empty result would read as a damaged stream.
  if (!decoder) throw std::bad_alloc();

  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::uint8_t chunk[decode_step];
  std::size_t consumed = 0;
  for (;;) {
    const std::size_t step_in = std::min(decode_step, stream.size() - consumed);
    const std::uint8_t* next_in = stream.data() + consumed;
    std::size_t avail_in = step_in;
    BrotliDecoderResult result;
    // One input step can expand to far more than 4096 bytes, so the chunk is emptied and refilled
    // until the decoder has no more output waiting.
    do {
      std::uint8_t* next_out = chunk;
      std::size_t avail_out = decode_step;
      result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out,
                                             nullptr);
      out.insert(out.end(), chunk, next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // avail_in now holds what the decoder left unread; only the part it took is counted.
    consumed += step_in - avail_in;

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // truncated stream
        break;
      default:
        return std::nullopt;  // damaged stream
    }
  }
}

std::optional<std::vector<std::uint8_t>> find_asset(const AssetTable& table, std::string_view path) {
  const AssetEntry* entry = find_asset_entry(table, path);
  if (!entry) return std::nullopt;
  return decompress_asset(entry->data);
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetProvider::find_asset(std::string_view path) const {
  // Qualified because the member's own name hides the free function here.
  return velmo::manifest::find_asset(table_, path);
}

std::vector<ScriptHash> EmbeddedAssetProvider::script_hashes_for(std::string_view html_path) const {
  // The shared hashes come first and are returned even for a page the map does not know.
  std::vector<ScriptHash> hashes(table_.script_hashes.begin(), table_.script_hashes.end());
  const PageScriptHashMap& pages = table_.page_script_hashes;
  const auto slot = asset_slot(pages.displacements, pages.entries.size(), pages.hash_key, html_path);
  if (slot && pages.entries[slot->slot].page == html_path) {
    const auto& extra = pages.entries[slot->slot].hashes;
    hashes.insert(hashes.end(), extra.begin(), extra.end());
  }
  return hashes;
}

}  // namespace velmo::manifest
