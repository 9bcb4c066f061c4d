// The `updater` section of the application manifest's plugin settings, read and
// validated once when the updater is registered.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "updater/minisign.hpp"

namespace velmo::updater {

enum class InstallMode { Passive, BasicUi, Quiet };

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // HTTPS, tried in order
  PublicKey public_key;
  bool require_signed_version = false;
  InstallMode install_mode = InstallMode::Passive;
};

host::Result<UpdaterSettings> read_updater_settings(const nlohmann::json& section);

}  // namespace velmo::updater
