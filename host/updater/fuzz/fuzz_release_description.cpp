// libFuzzer target: release descriptions as the backend might send them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/release_description.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto release = velmo::updater::parse_release_description({reinterpret_cast<const char*>(data), size});
  if (release.ok()) {
    (void)velmo::updater::installer_for_this_build(release.value());
    (void)release.value().version.to_string();
  }
  return 0;
}
