// Reads the updater's settings section. Anything it cannot use is an error, so a
// broken build fails at start-up instead of at the first update.
#include "updater/settings.hpp"

#include "updater/https_client.hpp"

namespace velmo::updater {
namespace {

using host::fail;
using nlohmann::json;

host::Result<InstallMode> read_install_mode(const json& windows) {
  if (!windows.is_object()) return fail("updater settings: \"windows\" is not an object");
  auto mode = windows.find("installMode");
  if (mode == windows.end()) return InstallMode::Passive;
  if (*mode == "passive") return InstallMode::Passive;
  if (*mode == "basicUi") return InstallMode::BasicUi;
  if (*mode == "quiet") return InstallMode::Quiet;
  return fail("updater settings: unknown \"installMode\"");
}

}  // namespace

host::Result<UpdaterSettings> read_updater_settings(const json& section) {
  if (!section.is_object()) return fail("updater settings: the section is not an object");
  UpdaterSettings settings;

  auto endpoints = section.find("endpoints");
  if (endpoints == section.end() || !endpoints->is_array() || endpoints->empty()) {
    return fail("updater settings: \"endpoints\" must list at least one address");
  }
  for (const json& endpoint : *endpoints) {
    if (!endpoint.is_string() || !is_https_url(endpoint.get_ref<const std::string&>())) {
      return fail("updater settings: every endpoint must be an HTTPS address");
    }
    settings.endpoints.push_back(endpoint.get<std::string>());
  }

  auto pubkey = section.find("pubkey");
  if (pubkey == section.end() || !pubkey->is_string()) return fail("updater settings: \"pubkey\" is missing");
  auto key = parse_public_key(pubkey->get_ref<const std::string&>());
  if (!key) return fail("updater settings: " + key.error());
  settings.public_key = key.value();

  if (auto require = section.find("requireSignedVersion"); require != section.end()) {
    if (!require->is_boolean()) return fail("updater settings: \"requireSignedVersion\" is not true or false");
    settings.require_signed_version = require->get<bool>();
  }

  if (auto windows = section.find("windows"); windows != section.end()) {
    auto mode = read_install_mode(*windows);
    if (!mode) return fail(mode.error());
    settings.install_mode = mode.value();
  }
  return settings;
}

}  // namespace velmo::updater
