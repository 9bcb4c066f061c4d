// The updater's version rules on top of the manifest's semantic versions.
#include "updater/release_version.hpp"

#include <gtest/gtest.h>

namespace velmo::updater {
namespace {

SemVer v(std::string_view text) {
  auto parsed = parse_release_version(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : SemVer{};
}

TEST(ReleaseVersion, IgnoresEveryLeadingLowerCaseV) {
  EXPECT_EQ(v("v0.3.6").to_string(), "0.3.6");
  EXPECT_EQ(v("vv0.3.6-rc.1").to_string(), "0.3.6-rc.1");
  EXPECT_EQ(v("0.3.6").to_string(), "0.3.6");
  for (std::string_view bad : {"V0.3.6", "v", "", " v0.3.6", "v 0.3.6", "v0.3", "0.3.6v"}) {
    EXPECT_FALSE(parse_release_version(bad).ok()) << bad;
  }
}

TEST(ReleaseVersion, BuildMetadataNeverMakesAReleaseNewer) {
  EXPECT_FALSE(is_newer(v("0.3.5+1"), v("0.3.5")));
  EXPECT_FALSE(is_newer(v("0.3.5"), v("0.3.5+1")));
  EXPECT_FALSE(is_newer(v("0.3.5+build.2"), v("0.3.5+build.1")));
  EXPECT_TRUE(is_newer(v("0.3.6+1"), v("0.3.5")));
}

TEST(ReleaseVersion, NewerMeansStrictlyHigherPrecedence) {
  EXPECT_FALSE(is_newer(v("0.3.5"), v("0.3.5")));
  EXPECT_FALSE(is_newer(v("0.3.4"), v("0.3.5")));
  EXPECT_TRUE(is_newer(v("v0.3.6"), v("0.3.5")));
  EXPECT_FALSE(is_newer(v("0.3.6-rc.1"), v("0.3.6")));
  EXPECT_TRUE(is_newer(v("0.3.6-rc.1"), v("0.3.5")));
  EXPECT_TRUE(is_newer(v("0.3.10"), v("0.3.9")));
}

}  // namespace
}  // namespace velmo::updater
