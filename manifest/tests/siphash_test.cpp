// SipHash against the published reference vectors (key 00..0f, message 00..n-1) and
// the asset lookup's slot arithmetic against two worked examples of a known table.
#include "velmo/manifest/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "velmo/manifest/asset_table.hpp"

namespace velmo::manifest {
namespace {

// The key bytes 00 to 07 read as a little-endian number, so byte 00 is the lowest; the second half
// holds 08 to 0f in the same way.
constexpr std::uint64_t reference_k0 = 0x0706050403020100ULL;
constexpr std::uint64_t reference_k1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<std::uint8_t> reference_message(std::size_t n) {
  std::vector<std::uint8_t> m(n);
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<std::uint8_t>(i);
  return m;
}

TEST(SipHash, TwoFour64MatchesReferenceVectors) {
  // Entry n belongs to the message of n bytes. Lengths 0 to 15 cover the empty input, a partial
  // 8-byte word, exactly one word, and a word followed by a partial one.
  const std::array<std::uint64_t, 16> expected = {
      0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL, 0x0d6c8009d9a94f5aULL, 0x85676696d7fb7e2dULL,
      0xcf2794e0277187b7ULL, 0x18765564cd99a68dULL, 0xcbc9466e58fee3ceULL, 0xab0200f58b01d137ULL,
      0x93f5f5799a932462ULL, 0x9e0082df0ba9e4b0ULL, 0x7a5dbbc594ddb9f3ULL, 0xf4b32f46226bada7ULL,
      0x751e8fbc860ee5fbULL, 0x14ea5627c0843d90ULL, 0xf723ca908e7af2eeULL, 0xa129ca6149be45e5ULL};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    const auto m = reference_message(n);
    // For n = 0 the vector is empty and data() may be null, so the hash must not read through the
    // pointer when the length is zero.
    EXPECT_EQ(siphash_64(2, 4, reference_k0, reference_k1, m.data(), m.size()), expected[n]) << n << " bytes";
  }
}

TEST(SipHash, TwoFour128MatchesReferenceVectors) {
  // These vectors are published as bytes, unlike the 64-bit ones above, so the two result halves
  // are turned into bytes before the comparison.
  const std::array<std::array<std::uint8_t, 16>, 9> expected = {{
      {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93},
      {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45},
      {0x81, 0x77, 0x22, 0x8d, 0xa4, 0xa4, 0x5d, 0xc7, 0xfc, 0xa3, 0x8b, 0xde, 0xf6, 0x0a, 0xff, 0xe4},
      {0x9c, 0x70, 0xb6, 0x0c, 0x52, 0x67, 0xa9, 0x4e, 0x5f, 0x33, 0xb6, 0xb0, 0x29, 0x85, 0xed, 0x51},
      {0xf8, 0x81, 0x64, 0xc1, 0x2d, 0x9c, 0x8f, 0xaf, 0x7d, 0x0f, 0x6e, 0x7c, 0x7b, 0xcd, 0x55, 0x79},
      {0x13, 0x68, 0x87, 0x59, 0x80, 0x77, 0x6f, 0x88, 0x54, 0x52, 0x7a, 0x07, 0x69, 0x0e, 0x96, 0x27},
      {0x14, 0xee, 0xca, 0x33, 0x8b, 0x20, 0x86, 0x13, 0x48, 0x5e, 0xa0, 0x30, 0x8f, 0xd7, 0xa1, 0x5e},
      {0xa1, 0xf1, 0xeb, 0xbe, 0xd8, 0xdb, 0xc1, 0x53, 0xc0, 0xb8, 0x4a, 0xa6, 0x1f, 0xf0, 0x82, 0x39},
      {0x3b, 0x62, 0xa9, 0xba, 0x62, 0x58, 0xf5, 0x61, 0x0f, 0x83, 0xe2, 0x64, 0xf3, 0x14, 0x97, 0xb4},
  }};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    const auto m = reference_message(n);
    const SipHash128 h = siphash_128(2, 4, reference_k0, reference_k1, m.data(), m.size());
    std::array<std::uint8_t, 16> bytes{};
    for (int i = 0; i < 8; ++i) {
      // h1 fills bytes 0 to 7 and h2 bytes 8 to 15, lowest byte first. For the empty message the
      // low byte of h1 is therefore 0xa3 and that of h2 is 0x6d. Shifting keeps this independent
      // of the host's byte order.
      bytes[i] = static_cast<std::uint8_t>(h.h1 >> (8 * i));
      bytes[8 + i] = static_cast<std::uint8_t>(h.h2 >> (8 * i));
    }
    EXPECT_EQ(bytes, expected[n]) << n << " bytes";
  }
}

TEST(SipHash, OneThree64MatchesReferenceVectors) {
  const std::array<std::uint64_t, 11> expected = {
      0xabac0158050fc4dcULL, 0xc9f49bf37d57ca93ULL, 0x82cb9b024dc7d44dULL, 0x8bf80ab8e7ddf7fbULL,
      0xcf75576088d38328ULL, 0xdef9d52f49533b67ULL, 0xc50d2b50c59f22a7ULL, 0xd3927d989bb11140ULL,
      0x369095118d299a8eULL, 0x25a48eb36c063de4ULL, 0x79de85ee92ff097fULL};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    const auto m = reference_message(n);
    // One round per message word and three at the end, with the same key and messages as above, so
    // only the round counts differ from the first test.
    EXPECT_EQ(siphash_64(1, 3, reference_k0, reference_k1, m.data(), m.size()), expected[n]) << n << " bytes";
  }
}

TEST(SipHash, OneThreeWithZeroKeysHashesTheEmptyInput) {
  // The length is zero, so the literal's terminating null byte must not be hashed.
  EXPECT_EQ(siphash_64(1, 3, 0, 0, "", 0), 0xd1fba762150c532cULL);
}

// A table of 87 entries with this key and these 18 pairs places the two paths below at
// known slots; only the arithmetic matters, so the entries themselves are placeholders.
TEST(AssetSlot, WorkedExamplesOfAKnownTable) {
  // There is one pair for every five entries, rounded up: (87 + 4) / 5 = 18.
  const std::array<Displacement, 18> pairs = {{{0, 9},  {0, 44}, {2, 0},  {0, 47}, {0, 47}, {3, 35},
                                               {6, 12}, {1, 0},  {33, 43}, {0, 40}, {0, 1},  {2, 19},
                                               {0, 3},  {1, 14}, {46, 65}, {0, 12}, {0, 30}, {9, 56}}};
  constexpr std::uint64_t key = 0xe207de9eb6020399ULL;

  const auto beta = asset_slot(pairs, 87, key, "/beta/index.html");
  ASSERT_TRUE(beta);
  // The path's hash picks the pair first, and that pair then steers it to its slot. Index 9 holds
  // {0, 40}, which the next two lines confirm.
  EXPECT_EQ(beta->pair_index, 9u);
  EXPECT_EQ(pairs[beta->pair_index].d1, 0u);
  EXPECT_EQ(pairs[beta->pair_index].d2, 40u);
  EXPECT_EQ(beta->slot, 22u);

  const auto landing = asset_slot(pairs, 87, key, "/index.html");
  ASSERT_TRUE(landing);
  // {1, 14} occurs only once in the list, at index 13, so checking both values also fixes the pair
  // index.
  EXPECT_EQ(pairs[landing->pair_index].d1, 1u);
  EXPECT_EQ(pairs[landing->pair_index].d2, 14u);
  EXPECT_EQ(landing->slot, 48u);
}

TEST(AssetSlot, EmptyTableHasNoSlot) {
  // A slot is a position among the entries, so with none the result is an empty optional and not
  // slot 0.
  EXPECT_FALSE(asset_slot({}, 0, 1, "/index.html"));
}

}  // namespace
}  // namespace velmo::manifest
