// Fuzzes the semantic-version parser: anything it accepts prints back to text that
// parses to an equal version.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velmo/manifest/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmo::manifest;
  const auto v = parse_semver(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!v) return 0;
  const auto again = parse_semver(v->to_string());
  if (!again || compare_semver(*v, *again) != 0 || again->build_metadata != v->build_metadata) std::abort();
  return 0;
}
