// SipHash-c-d with 64- and 128-bit output, written from the published algorithm.
#include "velmo/manifest/siphash.hpp"

#include <bit>
#include <cstring>

namespace velmo::manifest {
namespace {

// The distance must lie between 1 and 63, because 0 would shift right by 64, which is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  // The statements depend on each other's results, so their order is part of the algorithm.
  void round() noexcept {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void rounds(unsigned n) noexcept {
    for (unsigned i = 0; i < n; ++i) round();
  }
  std::uint64_t fold() const noexcept { return v0 ^ v1 ^ v2 ^ v3; }
};

// Both branches give the same value, so hashes agree across byte orders. Copying with memcpy also
// permits unaligned input.
std::uint64_t load_le64(const unsigned char* p) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}

// Initialisation and compression, shared by both output sizes.
State absorb(unsigned c_rounds, std::uint64_t k0, std::uint64_t k1, const void* data, std::size_t size,
             bool wide) noexcept {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  // Must agree with the finalisation: siphash_128 passes true and siphash_64 false.
  if (wide) s.v1 ^= 0xee;
  const auto* in = static_cast<const unsigned char*>(data);
  const std::size_t full = size - size % 8;
  for (std::size_t i = 0; i < full; i += 8) {
    const std::uint64_t m = load_le64(in + i);
    s.v3 ^= m;
    s.rounds(c_rounds);
    s.v0 ^= m;
  }
  // The final block is always absorbed, even for empty input. It carries the low byte of the size
  // on top and up to seven leftover bytes below: for 11 bytes the top byte is 0x0B and bytes 8 to
  // 10 fill the lowest three.
  std::uint64_t last = static_cast<std::uint64_t>(size & 0xff) << 56;
  for (std::size_t i = 0; i < size % 8; ++i) last |= static_cast<std::uint64_t>(in[full + i]) << (8 * i);
  s.v3 ^= last;
  s.rounds(c_rounds);
  s.v0 ^= last;
  return s;
}

}  // namespace

std::uint64_t siphash_64(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1,
                         const void* data, std::size_t size) noexcept {
  State s = absorb(c_rounds, k0, k1, data, size, false);
  s.v2 ^= 0xff;
  s.rounds(d_rounds);
  return s.fold();
}

SipHash128 siphash_128(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1,
                       const void* data, std::size_t size) noexcept {
  State s = absorb(c_rounds, k0, k1, data, size, true);
  SipHash128 out;
  s.v2 ^= 0xee;
  s.rounds(d_rounds);
  out.h1 = s.fold();
  // The second half continues from the state that produced the first, so h1 must be taken before
  // this change.
  s.v1 ^= 0xdd;
  s.rounds(d_rounds);
  out.h2 = s.fold();
  return out;
}

}  // namespace velmo::manifest
