// libFuzzer target: the updater's public-key setting.
#include "fuzz_input.hpp"
#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)velmo::updater::parse_public_key(fuzz_field(data, size));
  return 0;
}
