// The release description the backend serves at /v1/desktop/update: parsing and
// validation, and the choice of the installer this build uses.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "updater/release_version.hpp"

namespace velmo::updater {

// Larger answers are refused before they are parsed.
inline constexpr std::size_t kMaxReleaseDescriptionBytes = 256 * 1024;

struct InstallerAsset {
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
};

struct ReleaseDescription {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, already validated
  bool has_platforms = false;
  std::map<std::string, InstallerAsset> platforms;
  std::optional<InstallerAsset> top_level;  // only when there are no platforms
};

host::Result<ReleaseDescription> parse_release_description(std::string_view json_text);

// "windows-x86_64-nsis", else "windows-x86_64", else the top-level url and signature
// when the description has no platforms.
host::Result<InstallerAsset> installer_for_this_build(const ReleaseDescription& release);

}  // namespace velmo::updater
