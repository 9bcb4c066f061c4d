// The key and signature parsers take Base64 of a file. A fuzzer rarely gets past
// that outer layer on its own, so the first byte chooses: even, the input is the
// Base64 text as is; odd, the rest is the file text and is encoded here first.
#pragma once

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string fuzz_field(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const char* rest = reinterpret_cast<const char*>(data + 1);
  if (data[0] % 2 == 0) return std::string(rest, size - 1);
  std::string out(sodium_base64_encoded_len(size - 1, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data + 1, size - 1, sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}
