// The embedded asset table: every file the desktop window is served, stored as one
// Brotli stream each and found with a perfect-hash lookup (SipHash-1-3, displacement
// pairs). The table is static read-only data; values here only refer to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmo::manifest {

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

struct AssetEntry {
  std::string_view path;                 // absolute URL path: one leading "/", no trailing "/"
  std::span<const std::uint8_t> data;    // one complete Brotli stream of the file
};

enum class ScriptHashKind : std::uint8_t { script, style };

struct ScriptHash {
  ScriptHashKind applies_to = ScriptHashKind::script;
  std::string_view source;  // 'sha256-<standard Base64 of the SHA-256 digest>'
};

struct PageScriptHashes {
  std::string_view page;
  std::span<const ScriptHash> hashes;
};

// A second perfect-hash map of the same shape, from an HTML page's path to its hashes.
struct PageScriptHashMap {
  std::span<const Displacement> displacements;
  std::span<const PageScriptHashes> entries;
  std::uint64_t hash_key = 0;
};

// The embedded-asset value the host hands to build_application_manifest. It owns nothing.
struct AssetTable {
  std::span<const Displacement> displacements;
  std::span<const AssetEntry> entries;
  std::uint64_t hash_key = 0;
  std::span<const ScriptHash> script_hashes;  // the ScriptHashList, ascending byte order
  PageScriptHashMap page_script_hashes;
};

// The table generated from web/ at build time (static data, nothing copied at start-up).
AssetTable embedded_asset_table() noexcept;

// Slot arithmetic of the lookup: which displacement pair and which slot `path` maps to.
struct AssetSlot {
  std::size_t pair_index = 0;
  std::size_t slot = 0;
};
std::optional<AssetSlot> asset_slot(std::span<const Displacement> displacements, std::size_t entry_count,
                                    std::uint64_t hash_key, std::string_view path) noexcept;

// The entry stored under exactly `path` (byte-for-byte, case-sensitive), compressed.
const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view path) noexcept;

// The file at exactly `path`, decompressed into a new buffer; nothing when no entry has
// that path or its stream does not decode completely.
std::optional<std::vector<std::uint8_t>> find_asset(const AssetTable& table, std::string_view path);

// Brotli decode in 4096-byte steps; nothing when the stream is damaged or truncated.
std::optional<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stream);

// The provider object the manifest owns; operations in their slot order.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void on_start() = 0;
  virtual std::optional<std::vector<std::uint8_t>> find_asset(std::string_view path) const = 0;
  virtual std::span<const AssetEntry> list_assets() const = 0;  // (path, compressed bytes) in table order
  virtual std::vector<ScriptHash> script_hashes_for(std::string_view html_path) const = 0;
};

// Provider over an AssetTable value; it keeps the value (references to static data).
class EmbeddedAssetProvider final : public AssetProvider {
 public:
  explicit EmbeddedAssetProvider(AssetTable table) noexcept : table_(table) {}
  void on_start() override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view path) const override;
  std::span<const AssetEntry> list_assets() const override { return table_.entries; }
  std::vector<ScriptHash> script_hashes_for(std::string_view html_path) const override;
  const AssetTable& table() const noexcept { return table_; }

 private:
  AssetTable table_;
};

}  // namespace velmo::manifest
