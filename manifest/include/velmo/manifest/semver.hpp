// Semantic versions (MAJOR.MINOR.PATCH[-pre][+build]) for the package information and
// the updater's version comparison.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::manifest {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;     // dot-separated identifiers
  std::vector<std::string> build_metadata;  // ignored by comparison

  std::string to_string() const;
};

std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order: build metadata is ignored, a pre-release sorts before its release.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace velmo::manifest
