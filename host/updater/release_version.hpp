// The updater's version rules: releases may write a leading "v", the rest is a
// semantic version, and an update must rank strictly above the running version.
#pragma once

#include <string_view>

#include "core/result.hpp"
#include "velmo/manifest/semver.hpp"

namespace velmo::updater {

using manifest::SemVer;

// "v1.2.3" and "vv1.2.3" name 1.2.3.
std::string_view strip_leading_v(std::string_view text);

host::Result<SemVer> parse_release_version(std::string_view text);

// Build metadata never counts: "0.3.5+1" is not newer than 0.3.5, or the same
// release would be offered again after every install.
bool is_newer(const SemVer& release, const SemVer& running);

}  // namespace velmo::updater
