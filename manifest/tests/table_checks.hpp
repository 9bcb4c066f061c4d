// Checks that hold for every generated asset table, shared by the fixture and the
// embedded table's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "velmo/manifest/asset_table.hpp"

namespace velmo::manifest::checks {

// Each entry sits at the slot its path computes (so no two share one) and decodes.
inline void expect_every_entry_at_its_own_slot(const AssetTable& t) {
  EXPECT_EQ(t.displacements.size(), (t.entries.size() + 4) / 5);
  std::set<std::string_view> paths;
  for (std::size_t i = 0; i < t.entries.size(); ++i) {
    const AssetEntry& e = t.entries[i];
    EXPECT_TRUE(paths.insert(e.path).second) << e.path;
    const auto slot = asset_slot(t.displacements, t.entries.size(), t.hash_key, e.path);
    ASSERT_TRUE(slot) << e.path;
    EXPECT_EQ(slot->slot, i) << e.path;
    EXPECT_EQ(find_asset_entry(t, e.path), &e) << e.path;
    EXPECT_TRUE(decompress_asset(e.data)) << e.path;
  }
}

// One 53-character 'sha256-…' item per .js entry, in ascending byte order.
inline void expect_script_hash_list_covers_every_script(const AssetTable& t) {
  const auto scripts = std::count_if(t.entries.begin(), t.entries.end(),
                                     [](const AssetEntry& e) { return e.path.ends_with(".js"); });
  EXPECT_EQ(static_cast<std::ptrdiff_t>(t.script_hashes.size()), scripts);
  EXPECT_TRUE(std::is_sorted(t.script_hashes.begin(), t.script_hashes.end(),
                             [](const ScriptHash& a, const ScriptHash& b) { return a.source < b.source; }));
  for (const ScriptHash& h : t.script_hashes) {
    EXPECT_EQ(h.applies_to, ScriptHashKind::script);
    EXPECT_EQ(h.source.size(), 53u) << h.source;
    EXPECT_TRUE(h.source.starts_with("'sha256-")) << h.source;
    EXPECT_TRUE(h.source.ends_with("='")) << h.source;  // a 32-byte digest: one padding character
  }
}

}  // namespace velmo::manifest::checks
