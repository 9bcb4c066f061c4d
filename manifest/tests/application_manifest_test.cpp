// The manifest record: identity, the window, security, build, bundle, updater settings,
// package information and the parts it takes over.
#include "velmo/manifest/application_manifest.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "fixture_table.hpp"
#include "velmo/manifest/build_settings.hpp"

namespace velmo::manifest {
namespace {

// The manifest is built on the first call and then shared by the tests in this program, so they
// must treat it as read-only, which the const reference enforces.
const ApplicationManifest& manifest() {
  static const ApplicationManifest m = build_application_manifest(fixture_asset_table());
  return m;
}

TEST(ApplicationManifest, Identity) {
  const auto& c = manifest().configuration;
  EXPECT_EQ(c.product_name, "Velmo");
  EXPECT_EQ(c.version, "0.3.5");
  EXPECT_EQ(c.identifier, "com.velmo.client");
}

TEST(ApplicationManifest, OneWindowWithTheChosenSettings) {
  const auto& windows = manifest().configuration.app.windows;
  // A failed ASSERT leaves the test, so front() is never called on an empty list.
  ASSERT_EQ(windows.size(), 1u);
  const WindowDefinition& w = windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url.kind, WindowUrl::Kind::app);
  EXPECT_EQ(w.url.value, "beta/index.html");
  // The configured address has no leading slash, while table paths do; asset_path() bridges the
  // two, turning "beta/index.html" into "/beta/index.html".
  EXPECT_EQ(w.url.asset_path(), "/beta/index.html");
  EXPECT_EQ(w.title, "Velmo");
  EXPECT_DOUBLE_EQ(w.width, 1240);
  EXPECT_DOUBLE_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 830);
  EXPECT_EQ(w.min_height, 600);
  // The maximum sizes must be unset rather than zero or some large number; in the JSON form they
  // appear as null.
  EXPECT_FALSE(w.max_width);
  EXPECT_FALSE(w.max_height);
  EXPECT_FALSE(w.use_https_scheme);
}

// Compares the whole object, so a missing, extra or changed setting fails. Unset settings must be
// present as null, because a null member still counts towards the 63 and an absent key is not
// equal to it. A new setting needs both the count and the list below changed.
TEST(ApplicationManifest, WindowJsonHoldsAll63SettingsWithTheirValues) {
  const nlohmann::json j = manifest().configuration.app.windows.front().to_json();
  EXPECT_EQ(j.size(), 63u);
  // A braced list of pairs whose first element is a string becomes a JSON object, so each pair
  // here is one key with its value.
  const nlohmann::json expected = {
      {"label", "main"}, {"create", true}, {"url", "beta/index.html"}, {"title", "Velmo"}, {"parent", nullptr},
      {"userAgent", nullptr}, {"x", nullptr}, {"y", nullptr}, {"center", false}, {"preventOverflow", nullptr},
      {"width", 1240.0}, {"height", 800.0}, {"minWidth", 830.0}, {"minHeight", 600.0}, {"maxWidth", nullptr},
      {"maxHeight", nullptr}, {"resizable", true}, {"maximizable", true}, {"minimizable", true},
      {"closable", true}, {"maximized", false}, {"fullscreen", false}, {"focus", true}, {"focusable", true},
      {"visible", true}, {"decorations", true}, {"shadow", true}, {"transparent", false},
      {"alwaysOnTop", false}, {"alwaysOnBottom", false}, {"visibleOnAllWorkspaces", false},
      {"contentProtected", false}, {"skipTaskbar", false}, {"noRedirectionBitmap", false},
      {"hiddenTitle", false}, {"acceptFirstMouse", false}, {"theme", nullptr}, {"titleBarStyle", "Visible"},
      {"trafficLightPosition", nullptr}, {"tabbingIdentifier", nullptr}, {"windowClassname", nullptr},
      {"windowEffects", nullptr}, {"backgroundColor", nullptr}, {"scrollBarStyle", "default"},
      {"dragDropEnabled", true}, {"allowLinkPreview", true}, {"generalAutofillEnabled", true},
      {"incognito", false}, {"zoomHotkeysEnabled", false}, {"browserExtensionsEnabled", false},
      {"javascriptDisabled", false}, {"disableInputAccessoryView", false},
      {"limitNavigationsToAppBoundDomains", false}, {"useHttpsScheme", false}, {"devtools", nullptr},
      {"backgroundThrottling", nullptr}, {"proxyUrl", nullptr}, {"additionalBrowserArgs", nullptr},
      {"dataDirectory", nullptr}, {"dataStoreIdentifier", nullptr}, {"activityName", nullptr},
      {"createdByActivityName", nullptr}, {"requestedBySceneIdentifier", nullptr}};
  EXPECT_EQ(j, expected);
}

// The two policies must be absent, not merely empty strings, if the fields are optional-like as
// the truth tests require; the capability list must exist but hold nothing.
TEST(ApplicationManifest, NoContentSecurityPolicyAndPrototypesUnfrozen) {
  const auto& s = manifest().configuration.app.security;
  EXPECT_FALSE(s.content_security_policy);
  EXPECT_FALSE(s.dev_content_security_policy);
  EXPECT_FALSE(s.freeze_prototype);
  EXPECT_TRUE(s.capabilities.empty());
}

TEST(ApplicationManifest, BuildAndBundleSections) {
  const auto& c = manifest().configuration;
  EXPECT_EQ(c.build.frontend_dist, "../.tools/desktop-dist");
  // The switches are pinned to differing values, so exchanging switch_a and switch_b in the record
  // makes the test fail.
  EXPECT_FALSE(c.build.switch_a);
  EXPECT_TRUE(c.build.switch_b);
  EXPECT_EQ(c.bundle.selector, 0);
  // Vector equality also checks the order of the icon paths, not only which ones are listed.
  EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
  EXPECT_EQ(c.bundle.windows.webview_install_mode, WebviewInstallMode::download_bootstrapper);
  EXPECT_TRUE(c.bundle.windows.webview_install_silent);
  EXPECT_FALSE(c.bundle.windows.webview_fixed_runtime_path);
  EXPECT_FALSE(c.bundle.windows.switch_a);
  EXPECT_TRUE(c.bundle.windows.switch_b);
  EXPECT_FALSE(c.bundle.windows.switch_c);
}

// nlohmann::json keeps object keys sorted by default, so iteration and dump() both give
// alphabetical order. The test checks the key list first, which gives a readable failure, and then
// the exact serialised text.
TEST(UpdaterSettings, ExactKeysInOrder) {
  const auto& plugins = manifest().configuration.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  const nlohmann::json& u = plugins.at("updater");
  std::vector<std::string> keys;
  for (const auto& item : u.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "requireSignedVersion", "windows"}));

  const std::string endpoint = std::string(build_settings::backend_url) + "/v1/desktop/update";
  // The text is put together by hand, so it does not depend on the serialiser being tested. The
  // two constants go in without escaping, so they must not contain quotes, backslashes or control
  // characters.
  const std::string expected = R"({"endpoints":[")" + endpoint + R"("],"pubkey":")" +
                               std::string(build_settings::updater_pubkey) +
                               R"(","requireSignedVersion":true,"windows":{"installMode":"passive"}})";
  // dump() without arguments writes no spaces or line breaks, which is why the expected text has
  // none.
  EXPECT_EQ(u.dump(), expected);
}

TEST(UpdaterSettings, EndpointIsHttpsWithoutPlaceholders) {
  // The conversion from JSON to std::string throws if the first endpoint is not a string, which
  // also fails the test.
  const std::string endpoint = updater_settings()["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
  EXPECT_TRUE(endpoint.ends_with("/v1/desktop/update")) << endpoint;
  EXPECT_EQ(endpoint.find('{'), std::string::npos);
  EXPECT_EQ(endpoint.find('?'), std::string::npos);
  // Catches a base address that ends in a slash: joined to "/v1/desktop/update" it would give
  // "//v1".
  EXPECT_EQ(endpoint.find("//v1"), std::string::npos);
}

// Unwraps two layers of Base64. The outer text decodes to a small file with a comment line and a
// key line, and the key line decodes to 42 bytes of binary data. Each step uses ASSERT where a
// later step would otherwise work on missing or partial data.
TEST(UpdaterSettings, PubkeyIsTheBase64OfAMinisignPublicKeyFile) {
  const std::string pubkey = updater_settings()["pubkey"];
  ASSERT_EQ(pubkey.size(), 152u);
  // sodium_init returns 0 the first time, 1 if the library is already initialised and -1 on
  // failure, so any value from 0 up is accepted.
  ASSERT_GE(sodium_init(), 0);
  // Base64 decoding shrinks its input, so a buffer as long as the encoded text is large enough; it
  // is cut to the real length afterwards.
  std::string file(pubkey.size(), '\0');
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, the call fails unless the entire text is
  // valid Base64, so trailing rubbish is caught as well.
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), pubkey.data(),
                              pubkey.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  file.resize(length);
  const auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file.starts_with("untrusted comment: "));
  const std::string key_line = file.substr(newline + 1);
  ASSERT_TRUE(key_line.ends_with("\n"));
  unsigned char key[64];
  std::size_t key_length = 0;
  // The final newline is left out of the length, because no ignored characters are given and the
  // decoder would reject it.
  ASSERT_EQ(sodium_base642bin(key, sizeof key, key_line.data(), key_line.size() - 1, nullptr, &key_length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(key_length, 42u);  // "Ed", 8-byte key id, 32-byte Ed25519 public key
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');
}

TEST(PackageInformation, NameVersionAndTexts) {
  const PackageInformation& p = manifest().package_info;
  EXPECT_EQ(p.name, "Velmo");
  EXPECT_EQ(p.version.major, 0u);
  EXPECT_EQ(p.version.minor, 3u);
  EXPECT_EQ(p.version.patch, 5u);
  EXPECT_TRUE(p.version.pre_release.empty());
  EXPECT_TRUE(p.version.build_metadata.empty());
  EXPECT_EQ(p.authors, "Velmo");
  EXPECT_EQ(p.description, "Velmo desktop communications client");
  EXPECT_EQ(p.package_name, "velmo");
  // Ties the two places that hold the version together: the numeric parts 0, 3 and 5 must print as
  // the configuration's "0.3.5".
  EXPECT_EQ(manifest().configuration.version, p.version.to_string());
}

// The table here comes from a second call to fixture_asset_table(). Equal data pointers therefore
// show that the manifest refers to the very same entries and did not copy them on the way in.
TEST(ApplicationManifest, TakesOverTheAssetValueUnchanged) {
  const AssetTable t = fixture_asset_table();
  const auto* provider = dynamic_cast<const EmbeddedAssetProvider*>(manifest().assets.get());
  // The cast gives null if the manifest holds another kind of provider, and the lines below
  // dereference the result.
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->table().entries.data(), t.entries.data());
  EXPECT_EQ(provider->table().hash_key, t.hash_key);
  EXPECT_TRUE(manifest().assets->find_asset("/beta/index.html"));
}

TEST(ApplicationManifest, HasTheDefaultIconAndThePermissionTable) {
  // Must be an ASSERT, since the next line reads through the icon.
  ASSERT_TRUE(manifest().default_window_icon);
  EXPECT_EQ(manifest().default_window_icon->width, 32u);
  // These totals pin the size of the permission table, so adding or removing a manifest or a
  // granted command means updating them here too.
  EXPECT_EQ(manifest().permissions.manifests.size(), 12u);
  EXPECT_EQ(manifest().permissions.granted_commands.size(), 96u);
}

}  // namespace
}  // namespace velmo::manifest
