// The perfect-hash slot arithmetic shared by the runtime lookup and the generator.
#include "velmo/manifest/asset_table.hpp"
#include "velmo/manifest/siphash.hpp"

namespace velmo::manifest {

// Hashes a path once and derives both the displacement pair and the slot from it. A path that was
// never stored still gets a slot, so callers must compare the stored path.
std::optional<AssetSlot> asset_slot(std::span<const Displacement> displacements, std::size_t entry_count,
                                    std::uint64_t hash_key, std::string_view path) noexcept {
  if (displacements.empty() || entry_count == 0) return std::nullopt;
  const SipHash128 h = siphash13_128(0, hash_key, path);
  const auto g = static_cast<std::uint32_t>(h.h1 >> 32);
  const auto f1 = static_cast<std::uint32_t>(h.h1);
  const auto f2 = static_cast<std::uint32_t>(h.h2);
  const std::size_t pair_index = g % displacements.size();
  const Displacement d = displacements[pair_index];
  // With d1 = 2, d2 = 3, f1 = 5, f2 = 4 and 10 entries, mixed is 17 and the slot 7.
  const std::uint32_t mixed = d.d2 + f1 * d.d1 + f2;  // wraps modulo 2^32
  return AssetSlot{pair_index, mixed % entry_count};
}

}  // namespace velmo::manifest
