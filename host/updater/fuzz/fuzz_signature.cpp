// libFuzzer target: installer signature files and their trusted comments.
#include "fuzz_input.hpp"
#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto signature = velmo::updater::parse_signature(fuzz_field(data, size));
  if (signature.ok()) (void)velmo::updater::check_signed_version(signature.value(), "0.3.6");
  return 0;
}
