// SipHash (Aumasson & Bernstein) in our own code: the 1-3 variant with 128-bit output
// keys the embedded asset table; the 2-4 and 64-bit forms exist so the implementation
// can be checked against the published reference vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmo::manifest {

struct SipHash128 {
  std::uint64_t h1 = 0;  // first 64-bit half of the output
  std::uint64_t h2 = 0;  // second 64-bit half
};

// Generic SipHash-c-d over `size` bytes with the 128-bit key (k0, k1).
SipHash128 siphash_128(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1,
                       const void* data, std::size_t size) noexcept;
std::uint64_t siphash_64(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1,
                         const void* data, std::size_t size) noexcept;

// The hash the asset table uses: SipHash-1-3, 128-bit, first key 0.
inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept {
  return siphash_128(1, 3, k0, k1, bytes.data(), bytes.size());
}

}  // namespace velmo::manifest
