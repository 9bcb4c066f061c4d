// Release versions on top of the manifest's semantic versions.
#include "updater/release_version.hpp"

#include <string>

namespace velmo::updater {

// Reads release versions with any leading "v" removed and ranks them against the running one.
std::string_view strip_leading_v(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == 'v') ++n;
  return text.substr(n);
}

host::Result<SemVer> parse_release_version(std::string_view text) {
  auto version = manifest::parse_semver(strip_leading_v(text));
  // The message quotes at most 64 characters of the text as it was given.
  if (!version) return host::fail("\"" + std::string(text.substr(0, 64)) + "\" is not a semantic version");
  return *version;
}

// Equal versions give false.
bool is_newer(const SemVer& release, const SemVer& running) {
  return manifest::compare_semver(release, running) == std::strong_ordering::greater;
}

}  // namespace velmo::updater
