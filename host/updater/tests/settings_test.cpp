// The updater settings section: the manifest's own shape, and sections that must
// stop the registration.
#include "updater/settings.hpp"

#include <gtest/gtest.h>

#include "test_signing.hpp"

namespace velmo::updater {
namespace {

using nlohmann::json;

json manifest_section(const std::string& pubkey) {
  return json{{"endpoints", {"https://127.0.0.1:8443/v1/desktop/update"}},
              {"pubkey", pubkey},
              {"requireSignedVersion", true},
              {"windows", {{"installMode", "passive"}}}};
}

TEST(UpdaterSettingsSection, ReadsTheManifestSection) {
  testing::TestKey key = testing::generate_key();
  auto settings = read_updater_settings(manifest_section(testing::public_key_setting(key)));
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings.value().endpoints, std::vector<std::string>{"https://127.0.0.1:8443/v1/desktop/update"});
  EXPECT_EQ(settings.value().public_key.key_id, key.key_id);
  EXPECT_TRUE(settings.value().require_signed_version);
  EXPECT_EQ(settings.value().install_mode, InstallMode::Passive);

  json minimal = manifest_section(testing::public_key_setting(key));
  minimal.erase("requireSignedVersion");
  minimal.erase("windows");
  minimal["windows"] = {{"installMode", "quiet"}};
  minimal["endpoints"].push_back("https://backup.example/update/{{current_version}}");
  auto read = read_updater_settings(minimal);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read.value().require_signed_version);
  EXPECT_EQ(read.value().install_mode, InstallMode::Quiet);
  EXPECT_EQ(read.value().endpoints.size(), 2u);
}

TEST(UpdaterSettingsSection, RefusesSectionsItCannotUse) {
  std::string pubkey = testing::public_key_setting(testing::generate_key());
  auto with = [&](const char* key, json value) {
    json section = manifest_section(pubkey);
    section[key] = std::move(value);
    return section;
  };
  auto without = [&](const char* key) {
    json section = manifest_section(pubkey);
    section.erase(key);
    return section;
  };
  const json cases[] = {
      json(),
      json::array(),
      json("updater"),
      without("endpoints"),
      without("pubkey"),
      with("endpoints", json::array()),
      with("endpoints", "https://127.0.0.1:8443/v1/desktop/update"),
      with("endpoints", {"http://127.0.0.1:8443/v1/desktop/update"}),
      with("endpoints", {"https://127.0.0.1:8443/v1/desktop/update", "http://plain.example/update"}),
      with("endpoints", {"not a url"}),
      with("endpoints", {42}),
      with("pubkey", 152),
      with("pubkey", ""),
      with("pubkey", pubkey.substr(0, 100)),
      with("requireSignedVersion", "true"),
      with("windows", "passive"),
      with("windows", {{"installMode", "silent"}}),
      with("windows", {{"installMode", nullptr}}),
  };
  for (const json& section : cases) EXPECT_FALSE(read_updater_settings(section).ok()) << section.dump();
}

}  // namespace
}  // namespace velmo::updater
