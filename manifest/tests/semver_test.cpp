/*
 * Checks that version text is split into its parts and printed back unchanged, that malformed text
 * gives no value, and that ordering follows Semantic Versioning precedence.
 */
#include "velmo/manifest/semver.hpp"

#include <gtest/gtest.h>

namespace velmo::manifest {
namespace {

TEST(SemVer, ParsesTheRelease) {
  const auto v = parse_semver("0.3.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 3u);
  EXPECT_EQ(v->patch, 5u);
  EXPECT_TRUE(v->pre_release.empty());
  EXPECT_TRUE(v->build_metadata.empty());
  EXPECT_EQ(v->to_string(), "0.3.5");
}

TEST(SemVer, ParsesPreReleaseAndBuild) {
  const auto v = parse_semver("1.2.3-beta.11+exp.sha-5114f85");
  ASSERT_TRUE(v);
  // Identifiers stay text even when numeric, so "11" is stored as a string.
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"beta", "11"}));
  EXPECT_EQ(v->build_metadata, (std::vector<std::string>{"exp", "sha-5114f85"}));
  EXPECT_EQ(v->to_string(), "1.2.3-beta.11+exp.sha-5114f85");
}

TEST(SemVer, RejectsMalformedText) {
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3+", "1.2.3-01",
                          "1.2.3-a..b", "v1.2.3", "1.2.3 ", "-1.2.3", "1.2.x", "18446744073709551616.0.0",
                          "1.2.3-a_b"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
  // This is the largest 64-bit value; one more, in the list above, is rejected instead of wrapping
  // to zero.
  EXPECT_TRUE(parse_semver("18446744073709551615.0.0"));
}

TEST(SemVer, OrdersByPrecedence) {
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    // Checking neighbours is enough for a sorted list. "beta.2" precedes "beta.11" because numeric
    // identifiers compare as numbers.
    EXPECT_EQ(compare_semver(*parse_semver(ordered[i]), *parse_semver(ordered[i + 1])), std::strong_ordering::less)
        << ordered[i] << " < " << ordered[i + 1];
  }
  // Build metadata takes no part in the order.
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), std::strong_ordering::equal);
}

}  // namespace
}  // namespace velmo::manifest
