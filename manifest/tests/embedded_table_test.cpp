// Invariants of the table generated from web/, whatever files it holds today, and the
// client page's own addresses once those files exist.
#include <gtest/gtest.h>

#include "velmo/manifest/asset_request.hpp"
#include "velmo/manifest/asset_table.hpp"
#include "table_checks.hpp"

namespace velmo::manifest {
namespace {

TEST(EmbeddedTable, EveryEntryIsFoundAtItsOwnSlotAndDecodes) {
  checks::expect_every_entry_at_its_own_slot(embedded_asset_table());
}

TEST(EmbeddedTable, ScriptHashListCoversEveryScriptInOrder) {
  checks::expect_script_hash_list_covers_every_script(embedded_asset_table());
}

// Searches the whole path, not just the file name, so a file inside a hidden or "-src" folder is
// caught at any depth.
TEST(EmbeddedTable, NoBundleSourcesOrHiddenFilesAreServed) {
  for (const AssetEntry& e : embedded_asset_table().entries) {
    EXPECT_EQ(e.path.find("-src/"), std::string_view::npos) << e.path;
    EXPECT_EQ(e.path.find("/."), std::string_view::npos) << e.path;
  }
}

// Source maps stay out of the served files, and no served script names one.
TEST(EmbeddedTable, NoSourceMapIsServed) {
  const AssetTable t = embedded_asset_table();
  const EmbeddedAssetProvider assets(t);
  for (const AssetEntry& e : t.entries) {
    EXPECT_FALSE(e.path.ends_with(".map")) << e.path;
    if (!e.path.ends_with(".js")) continue;
    // The body is held in a local vector, because the string view on the next line points into it
    // and would dangle if it were taken from the temporary response.
    const std::vector<std::uint8_t> body = resolve_asset_request(assets, e.path).body;
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    EXPECT_EQ(text.find("sourceMappingURL"), std::string_view::npos) << e.path;
  }
}

// Folders must miss in the table itself; that "/beta" still opens a page is the work of request
// resolution, tested next.
TEST(EmbeddedTable, FoldersAreNotEntries) {
  const AssetTable t = embedded_asset_table();
  for (const char* folder : {"/beta", "/demo", "/beta/assets", "/"}) EXPECT_FALSE(find_asset(t, folder)) << folder;
}

TEST(EmbeddedTable, TheWindowStartPageResolves) {
  const AssetTable t = embedded_asset_table();
  // The table depends on what web/ contains, so a missing start page skips the test instead of
  // failing it; GTEST_SKIP also returns from the function.
  if (!find_asset_entry(t, "/beta/index.html")) GTEST_SKIP() << "web/beta/index.html does not exist yet";
  const EmbeddedAssetProvider assets(t);
  // The first address is the one the main window is configured with; the folder, with or without
  // its slash, must lead to the same entry.
  for (const char* address : {"beta/index.html", "/beta/", "/beta"}) {
    const AssetResponse r = resolve_asset_request(assets, address);
    EXPECT_EQ(r.served_key, "/beta/index.html") << address;
    EXPECT_EQ(r.content_type, "text/html") << address;
  }
}

// The type is resolved from the real body as well as the name, so a script whose content starts
// like HTML would fail here. Files with a suffix outside the list are not checked, and ".json"
// does not match ".js" because the whole ending is compared.
TEST(EmbeddedTable, EveryServedFileHasTheTypeOfItsKind) {
  const AssetTable t = embedded_asset_table();
  const EmbeddedAssetProvider assets(t);
  const std::pair<std::string_view, std::string_view> kinds[] = {{".js", "text/javascript"}, {".css", "text/css"},
                                                                  {".html", "text/html"}, {".svg", "image/svg+xml"},
                                                                  {".avif", "image/avif"}};
  for (const AssetEntry& e : t.entries) {
    const std::string type = resolve_asset_request(assets, e.path).content_type;
    for (const auto& [suffix, expected] : kinds) {
      if (e.path.ends_with(suffix)) {
        EXPECT_EQ(type, expected) << e.path;
      }
    }
  }
}

}  // namespace
}  // namespace velmo::manifest
