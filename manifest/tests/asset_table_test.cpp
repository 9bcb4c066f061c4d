// The generated table: placement, exact lookup, decoding and the script hash list.
#include "velmo/manifest/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fixture_table.hpp"
#include "table_checks.hpp"

namespace velmo::manifest {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The count pins the contents of the fixture, so a new fixture file needs a new number here.
TEST(AssetTable, EveryEntrySitsAtTheSlotItsPathComputes) {
  const AssetTable t = fixture_asset_table();
  ASSERT_EQ(t.entries.size(), 19u);
  checks::expect_every_entry_at_its_own_slot(t);
}

TEST(AssetTable, PathsAreRootedWithoutTrailingSlash) {
  for (const AssetEntry& e : fixture_asset_table().entries) {
    EXPECT_TRUE(e.path.starts_with("/")) << e.path;
    EXPECT_FALSE(e.path.ends_with("/")) << e.path;
  }
}

// A name starting with a dot and a "-src" folder are left out of the table, while the bundle
// "free.bundle.js" is kept.
TEST(AssetTable, HiddenFilesAndBundleSourcesAreNotServed) {
  const AssetTable t = fixture_asset_table();
  EXPECT_FALSE(find_asset_entry(t, "/beta/.hidden"));
  EXPECT_FALSE(find_asset_entry(t, "/beta/free-src/index.js"));
  EXPECT_TRUE(find_asset_entry(t, "/beta/free.bundle.js"));
}

TEST(AssetTable, FindAssetDecompressesTheExactPath) {
  const auto bytes = find_asset(fixture_asset_table(), "/beta/voice.js");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text(*bytes), "window.VelmoVoice = { ready: true };\n");
}

// Lookup compares whole paths byte by byte. A folder, other case, a missing leading slash, a
// shortened name, an extra slash or an extra NUL all miss; the fallbacks belong to request
// resolution, not to the table.
TEST(AssetTable, FindAssetMissesFolderCaseAndNearPaths) {
  const AssetTable t = fixture_asset_table();
  using namespace std::literals;
  for (std::string_view path : {"/beta"sv, "/beta/"sv, "beta/index.html"sv, "/BETA/index.html"sv,
                                "/beta/index.htm"sv, ""sv, "/"sv, "/beta/index.html\0"sv, "/beta/index.html/"sv}) {
    EXPECT_FALSE(find_asset(t, path)) << path;
  }
}

// The hash gives a slot even for a path that is not in the table. For "/beta" that slot holds some
// other entry, so the lookup must compare the stored path before it returns a hit.
TEST(AssetTable, APathWhoseSlotHoldsAnotherEntryMisses) {
  const AssetTable t = fixture_asset_table();
  const auto slot = asset_slot(t.displacements, t.entries.size(), t.hash_key, "/beta");
  ASSERT_TRUE(slot);
  EXPECT_NE(t.entries[slot->slot].path, "/beta");
  EXPECT_EQ(find_asset_entry(t, "/beta"), nullptr);
}

TEST(AssetTable, IdenticalFilesShareOneStoredStream) {
  const AssetTable t = fixture_asset_table();
  const AssetEntry* root = find_asset_entry(t, "/social.js");
  const AssetEntry* demo = find_asset_entry(t, "/demo/social.js");
  ASSERT_TRUE(root && demo);
  // Equal pointers, not just equal contents, show that both entries view one stored copy.
  EXPECT_EQ(root->data.data(), demo->data.data());
  EXPECT_EQ(find_asset(t, "/social.js"), find_asset(t, "/demo/social.js"));
}

TEST(AssetTable, DamagedOrTruncatedStreamsYieldNothing) {
  // The entry is used after the temporary table is gone, so entries must live outside the
  // AssetTable object.
  const AssetEntry* e = find_asset_entry(fixture_asset_table(), "/beta/index.html");
  ASSERT_TRUE(e);
  ASSERT_TRUE(decompress_asset(e->data));
  // Losing a single byte at the end must already fail: output decoded up to that point may not be
  // returned as if it were complete. Empty input is not a valid stream either.
  EXPECT_FALSE(decompress_asset(e->data.first(e->data.size() - 1)));
  EXPECT_FALSE(decompress_asset({}));
  const std::vector<std::uint8_t> junk(64, 0xff);
  EXPECT_FALSE(decompress_asset(junk));
}

TEST(AssetTable, EveryStoredStreamDecodes) {
  const AssetTable t = fixture_asset_table();
  for (const AssetEntry& e : t.entries) EXPECT_TRUE(decompress_asset(e.data)) << e.path;
}

TEST(AssetTable, LargeStreamsDecodeAcrossManySteps) {
  std::string original;
  // The fixed seed gives the same text in each run, and the unsigned arithmetic wraps around in a
  // defined way.
  std::uint32_t x = 12345;
  while (original.size() < 3 * 1024 * 1024) {  // text-like, compressible, many 4096-byte steps
    x = x * 1103515245u + 12345u;
    original += "line " + std::to_string(x % 1000) + " of the client page\n";
  }
  // The buffer gets the worst-case size first. size goes into the encoder as the capacity and
  // comes back as the length used, to which the stream is then cut.
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(original.size()));
  std::size_t size = stream.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, original.size(),
                                    reinterpret_cast<const std::uint8_t*>(original.data()), &size, stream.data()));
  stream.resize(size);
  // Makes sure the compressed input is itself longer than three steps of 4096 bytes; text that
  // shrank below that would not exercise the step-by-step decoding.
  ASSERT_GT(stream.size(), 3 * 4096u);
  const auto decoded = decompress_asset(stream);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(text(*decoded), original);
  EXPECT_FALSE(decompress_asset(std::span(stream).first(stream.size() / 2)));
}

// The list keeps duplicates, one item per script, so five items hold four distinct hashes.
TEST(ScriptHashList, OneItemPerScriptInByteOrder) {
  const AssetTable t = fixture_asset_table();
  ASSERT_EQ(t.script_hashes.size(), 5u);
  checks::expect_script_hash_list_covers_every_script(t);
  // The two copies of the add-on script give one duplicate.
  std::set<std::string_view> distinct;
  for (const ScriptHash& h : t.script_hashes) distinct.insert(h.source);
  EXPECT_EQ(distinct.size(), t.script_hashes.size() - 1);
}

TEST(ScriptHashList, MatchesTheServedBytes) {
  // sha256("window.VelmoVoice = { ready: true };\n"), standard Base64.
  const AssetTable t = fixture_asset_table();
  const auto voice = find_asset(t, "/beta/voice.js");
  ASSERT_TRUE(voice);
  bool found = false;
  // The source includes the single quotes and the "sha256-" prefix, as a content security policy
  // expects. The value is a fixed literal and not computed here, so changing the script in the
  // fixture means updating it.
  for (const ScriptHash& h : t.script_hashes) found |= h.source == "'sha256-lo7QO9GdnmZ/qFq7Iv7VJ9S4WTrGfrQxkgdUPra6yLo='";
  EXPECT_TRUE(found);
}

// Asking for one page returns as many hashes as the whole list holds, while the per-page table is
// empty and shares only the hash key. The order of list_assets() must match the table index by
// index.
TEST(AssetProvider, ListsEntriesInTableOrderAndGivesTheHashList) {
  const AssetTable t = fixture_asset_table();
  EmbeddedAssetProvider provider(t);
  provider.on_start();
  const auto listed = provider.list_assets();
  ASSERT_EQ(listed.size(), t.entries.size());
  for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].path, t.entries[i].path);
  EXPECT_EQ(provider.script_hashes_for("/beta/index.html").size(), t.script_hashes.size());
  EXPECT_TRUE(t.page_script_hashes.entries.empty());
  EXPECT_TRUE(t.page_script_hashes.displacements.empty());
  EXPECT_EQ(t.page_script_hashes.hash_key, t.hash_key);
  EXPECT_TRUE(provider.find_asset("/index.html"));
  EXPECT_FALSE(provider.find_asset("/nothing"));
}

}  // namespace
}  // namespace velmo::manifest
