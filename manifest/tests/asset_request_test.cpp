// Request resolution: the addresses the window loads, their fallbacks and content
// types, and hostile addresses that must never reach outside the table.
#include "velmo/manifest/asset_request.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "fixture_table.hpp"

namespace velmo::manifest {
namespace {

// Turns a body into a string, so a failed comparison prints readable text instead of a list of
// byte values.
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The fields are C strings, so an address with a NUL inside cannot be expressed here; those are
// tested further down through string views with explicit lengths.
struct Case {
  const char* address;
  const char* served_key;
  const char* content_type;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.address << '"'; }

// GoogleTest wants unique, non-empty names, safely made of letters, digits and underscores. The
// index supplies uniqueness, also for the empty address: case 1 is "1_", and "/beta/" as case 2
// becomes "2__beta_". The cast to unsigned char is needed because isalnum is undefined for
// negative values.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (const char* p = info.param.address; *p; ++p)
    name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
  return name;
}

class RequestResolution : public ::testing::TestWithParam<Case> {};

// Each case must answer 200 with a body, including those that fall back to the landing page; only
// served_key tells a direct hit from a fallback.
TEST_P(RequestResolution, ServesTheExpectedFile) {
  const EmbeddedAssetProvider assets(fixture_asset_table());
  const Case& c = GetParam();
  const AssetResponse r = resolve_asset_request(assets, c.address);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.served_key, c.served_key);
  EXPECT_EQ(r.content_type, c.content_type);
  EXPECT_FALSE(r.body.empty());
}

// The cases show the order of the steps. Query and fragment are dropped, escapes are decoded, and
// only then are separators normalised, so "%5C" and "%2F" act as path separators. A path that
// misses is tried as a page and as a folder: "/beta/index" finds "/beta/index.html", and so does
// "/beta". Lookup is case-sensitive, so "/BETA/index.html" ends at the landing page. "/_headers"
// has no extension and is typed as HTML.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, RequestResolution,
    ::testing::Values(
        Case{"/", "/index.html", "text/html"},
        Case{"", "/index.html", "text/html"},
        Case{"/beta/", "/beta/index.html", "text/html"},
        Case{"/beta", "/beta/index.html", "text/html"},
        Case{"/demo/", "/demo/index.html", "text/html"},
        Case{"beta/index.html", "/beta/index.html", "text/html"},
        Case{"/beta/index", "/beta/index.html", "text/html"},
        Case{"/beta/voice.js?v=call-stage-1", "/beta/voice.js", "text/javascript"},
        Case{"/beta/voice.js#x", "/beta/voice.js", "text/javascript"},
        Case{"/beta/voice.js?a#b", "/beta/voice.js", "text/javascript"},
        Case{"/beta/beta.css?v=2", "/beta/beta.css", "text/css"},
        Case{"/beta/voice.js/", "/beta/voice.js", "text/javascript"},
        Case{"/beta/assets/nameplates/ember.svg", "/beta/assets/nameplates/ember.svg", "image/svg+xml"},
        Case{"/beta/assets/voice-scenes/office.avif", "/beta/assets/voice-scenes/office.avif", "image/avif"},
        Case{"/BETA/index.html", "/index.html", "text/html"},
        Case{"/_headers", "/_headers", "text/html"},
        Case{"/robots.txt", "/robots.txt", "text/plain"},
        Case{"/social.js", "/social.js", "text/javascript"},
        Case{"/demo/ui-base.css", "/demo/ui-base.css", "text/css"},
        Case{"velmo://localhost/beta/voice.js?v=1", "/beta/voice.js", "text/javascript"},
        Case{"http://velmo.localhost/demo/", "/demo/index.html", "text/html"},
        Case{"velmo://localhost", "/index.html", "text/html"},
        Case{"/%62eta/voice.js", "/beta/voice.js", "text/javascript"},
        Case{"/beta/./voice.js", "/beta/voice.js", "text/javascript"},
        Case{"//beta///voice.js", "/beta/voice.js", "text/javascript"},
        Case{"/beta\\voice.js", "/beta/voice.js", "text/javascript"},
        Case{"/beta%5Cvoice.js", "/beta/voice.js", "text/javascript"},
        Case{"/beta%2Fvoice.js", "/beta/voice.js", "text/javascript"},
        Case{"/nothing-here", "/index.html", "text/html"}),
    case_name);

// The query has to go before the folder fallback is tried; otherwise "?invite=abc" would become
// part of the path and the folder's page would not be found.
TEST(RequestResolution, QueryOnAFolderStillServesItsIndex) {
  const EmbeddedAssetProvider assets(fixture_asset_table());
  EXPECT_EQ(resolve_asset_request(assets, "/beta/?invite=abc").served_key, "/beta/index.html");
  EXPECT_EQ(resolve_asset_request(assets, "/?message=1#top").served_key, "/index.html");
}

TEST(RequestResolution, TheTypeFollowsTheRequestedPathNotTheServedKey) {
  const EmbeddedAssetProvider assets(fixture_asset_table());
  // Falls back to the landing page; the signature makes it HTML whatever the name says.
  EXPECT_EQ(resolve_asset_request(assets, "/missing.js").content_type, "text/html");
  EXPECT_EQ(resolve_asset_request(assets, "/missing.js").served_key, "/index.html");
}

TEST(RequestResolution, HtmlPagesAreServedAsRepairedUtf8) {
  const EmbeddedAssetProvider assets(fixture_asset_table());
  const AssetResponse r = resolve_asset_request(assets, "/beta/broken.html");
  EXPECT_EQ(r.served_key, "/beta/broken.html");
  // Each EF BF BD is U+FFFD, the replacement character, so two invalid places in the stored page
  // appear as two replacements while the text around them is kept.
  EXPECT_EQ(text(r.body), "<p>caf\xEF\xBF\xBD \xEF\xBF\xBD</p>\n");
}

TEST(RequestResolution, ScriptsAreServedByteForByte) {
  const EmbeddedAssetProvider assets(fixture_asset_table());
  EXPECT_EQ(text(resolve_asset_request(assets, "/beta/voice.js").body), "window.VelmoVoice = { ready: true };\n");
}

// A provider without "index.html" answers a miss with 500 and the decoded path.
class EmptyProvider final : public AssetProvider {
 public:
  void on_start() override {}
  // Even the landing page misses here, so the resolver runs out of fallbacks.
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view) const override { return std::nullopt; }
  std::span<const AssetEntry> list_assets() const override { return {}; }
  std::vector<ScriptHash> script_hashes_for(std::string_view) const override { return {}; }
};

// Follows one address through the steps: the query goes, then the trailing slash, "%20" becomes a
// space, and the message shows the path without its leading slash. The empty served_key marks that
// no entry was used.
TEST(RequestResolution, WithoutALandingPageAMissIsA500) {
  const EmptyProvider none;
  const AssetResponse r = resolve_asset_request(none, "/beta/a%20b/?x=1");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain");
  EXPECT_EQ(text(r.body), "asset not found: beta/a b");
  EXPECT_TRUE(r.served_key.empty());
}

// Empty and "." segments are dropped, backslashes count as separators, and one leading slash is
// added, so "./beta//./x.js" becomes "/beta/x.js".
TEST(RequestSteps, KeysAreRootedAndNormalised) {
  EXPECT_EQ(asset_key("beta/index.html"), "/beta/index.html");
  EXPECT_EQ(asset_key("./beta//./x.js"), "/beta/x.js");
  EXPECT_EQ(asset_key("a\\b/"), "/a/b");
  // ".." is kept as an ordinary segment and never resolved, so a key cannot climb; it simply
  // matches no entry.
  EXPECT_EQ(asset_key("../../etc/passwd"), "/../../etc/passwd");
  EXPECT_EQ(asset_key(""), "/");
  EXPECT_EQ(asset_key("."), "/");
}

// Only one trailing slash is cut, so "/beta//" keeps one. Broken escapes such as "%zz" and "%4"
// stay as they were written, and valid UTF-8 such as "%C3%A9" passes through unchanged.
TEST(RequestSteps, DecodingCutsOneTrailingSlashAndRepairsUtf8) {
  EXPECT_EQ(decoded_request_path("/beta//"), "/beta/");
  EXPECT_EQ(decoded_request_path("/a%20b"), "/a b");
  EXPECT_EQ(decoded_request_path("/%zz%4"), "/%zz%4");
  EXPECT_EQ(decoded_request_path("/%C3%A9"), "/\xC3\xA9");
  EXPECT_EQ(decoded_request_path("/%FF"), "/\xEF\xBF\xBD");
  EXPECT_EQ(decoded_request_path("/%E2%82"), "/\xEF\xBF\xBD");          // truncated sequence: one U+FFFD
  EXPECT_EQ(decoded_request_path("/%ED%A0%80"), "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(decoded_request_path("/%C0%AF"), "/\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong "/"
}

TEST(RequestSteps, OriginIsCutFromFullAddresses) {
  EXPECT_EQ(path_of_address("velmo://localhost/beta/"), "/beta/");
  EXPECT_EQ(path_of_address("https://velmo.localhost"), "");
  // An address that starts with a slash is already a path, so a later "://" in it is not taken for
  // the end of a scheme.
  EXPECT_EQ(path_of_address("/a://b"), "/a://b");
  EXPECT_EQ(path_of_address("beta/index.html"), "beta/index.html");
  EXPECT_EQ(strip_query_and_fragment("/a?b#c"), "/a");
  // Whichever of "?" and "#" comes first ends the path, so the order of the two does not matter.
  EXPECT_EQ(strip_query_and_fragment("/a#b?c"), "/a");
}

// Signatures at the start of the body usually win over the extension: "<script>" makes "x.js"
// HTML. The ".svg" extension is an exception and wins over an HTML body. Leading spaces are
// skipped, but a tag later in the text does not count. Extensions are case-sensitive, so "x.JS" is
// not recognised as a script.
TEST(ContentType, SignaturesThenExtensions) {
  const auto type = [](std::string_view path, std::string_view body) {
    return content_type_for(path, {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
  };
  EXPECT_EQ(type("a.svg", "<html>"), "image/svg+xml");
  EXPECT_EQ(type("x", "  <!DOCTYPE html>"), "text/html");
  EXPECT_EQ(type("x.js", "<!-- x"), "text/html");
  EXPECT_EQ(type("x.js", "<script>"), "text/html");
  EXPECT_EQ(type("x.js", "const a = '<html>';"), "text/javascript");
  EXPECT_EQ(type("x.mjs", "export {}"), "text/javascript");
  EXPECT_EQ(type("x.less", ""), "text/css");
  EXPECT_EQ(type("x.json", "{}"), "application/json");
  EXPECT_EQ(type("x.jsonld", "{}"), "application/ld+json");
  EXPECT_EQ(type("x.csv", "a,b"), "text/csv");
  EXPECT_EQ(type("x.ico", "ab"), "image/vnd.microsoft.icon");
  EXPECT_EQ(type("x.rtf", "{\\rtf"), "application/rtf");
  EXPECT_EQ(type("x.bin", "ab"), "application/octet-stream");
  EXPECT_EQ(type("x.mp4", "ab"), "video/mp4");
  EXPECT_EQ(type("x.JS", "a"), "text/html");
  EXPECT_EQ(type("x.woff2", "wOF2...."), "application/font-woff");
  EXPECT_EQ(type("x", "\x89PNG\r\n\x1a\n...."), "image/png");
  // The two letters "BM" alone must not be taken for a bitmap signature, or ordinary text could
  // lose its type.
  EXPECT_EQ(type("x.css", "BM is not a bitmap"), "text/css");
  // The explicit length 16 is needed because the body starts with a NUL, where a plain literal
  // would end. The literal is split because "f" is a hex digit and would otherwise be read as part
  // of "\x18".
  EXPECT_EQ(type("x", std::string_view("\0\0\0\x18" "ftypisom\0\0\0\0", 16)), "video/mp4");
}

// Hostile addresses: whatever the path, the answer is a table entry or the landing page.
TEST(HostileAddresses, NeverLeaveTheTable) {
  using namespace std::literals;
  const EmbeddedAssetProvider assets(fixture_asset_table());
  // Longer than a 16-bit length can hold, while the next one stacks 5000 parent steps. Both
  // strings are named locals, so the views in the list below stay valid during the loop.
  const std::string overlong(70000, 'a');
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "../";
    return s + "etc/passwd";
  }();
  // The sv suffix keeps the full length, so "/\0" arrives with its NUL instead of being shortened
  // to "/". The list mixes plain, escaped and overlong spellings of dots and slashes with
  // truncated escapes and bare separators.
  for (std::string_view address :
       {"/../../etc/passwd"sv, "/..%2f..%2fetc%2fpasswd"sv, "/%2e%2e/%2e%2e/etc/passwd"sv, "/%2E%2E%5C%2E%2E%5C"sv,
        "/beta/../../index.html"sv, "/beta/..\\..\\x"sv, "/\xff\xfe\xfd"sv, "/%ff%fe"sv, "/%00"sv, "/\0"sv,
        "/beta/index.html%00.js"sv, "/%"sv, "/%%%"sv, "/%2"sv, "%"sv, "?"sv, "#"sv, "//"sv, "\\\\"sv,
        "/.."sv, "/."sv, "velmo://"sv, "velmo:///"sv, "a://"sv, std::string_view(overlong),
        std::string_view(deep), "/\xC0\xAE\xC0\xAE/"sv, "/%C0%AE%C0%AE/"sv, "/beta/%2e%2e/index.html"sv}) {
    const AssetResponse r = resolve_asset_request(assets, address);
    ASSERT_EQ(r.status, 200) << address.substr(0, 80);
    // Looks the key up again in the table itself, so the test does not rely on the resolver's own
    // word that the entry exists.
    const AssetEntry* served = find_asset_entry(fixture_asset_table(), r.served_key);
    ASSERT_NE(served, nullptr) << r.served_key;
    EXPECT_EQ(r.served_key.find(".."), std::string::npos) << r.served_key;
  }
}

// The first address does give "/index.html", but through the landing page fallback and not by
// resolving the dots. The next two checks prove this: the key keeps its ".." and the table has no
// such entry.
TEST(HostileAddresses, DotDotStaysLiteralAndMisses) {
  const EmbeddedAssetProvider assets(fixture_asset_table());
  EXPECT_EQ(resolve_asset_request(assets, "/beta/../index.html").served_key, "/index.html");
  EXPECT_EQ(asset_key("beta/../index.html"), "/beta/../index.html");
  EXPECT_FALSE(assets.find_asset("/beta/../index.html"));
}

}  // namespace
}  // namespace velmo::manifest
