// Release descriptions: the fields, the platform choice and hostile documents.
#include "updater/release_description.hpp"

#include <gtest/gtest.h>

#include "updater/rfc3339.hpp"

namespace velmo::updater {
namespace {

ReleaseDescription parse_ok(std::string_view json) {
  auto parsed = parse_release_description(json);
  EXPECT_TRUE(parsed.ok()) << json << "\n" << (parsed.ok() ? "" : parsed.error());
  return parsed.ok() ? parsed.value() : ReleaseDescription{};
}

std::string chosen_url(std::string_view json) {
  auto installer = installer_for_this_build(parse_ok(json));
  EXPECT_TRUE(installer.ok()) << json;
  return installer.ok() ? installer.value().url : "";
}

TEST(ReleaseDescription, ReadsTheFields) {
  ReleaseDescription r = parse_ok(
      R"({"version":"v0.3.6","notes":"Fixes","pub_date":"2024-05-01T12:00:00Z","url":"https://u/x","signature":"sig","extra":1})");
  EXPECT_EQ(r.version.to_string(), "0.3.6");
  EXPECT_EQ(r.notes, "Fixes");
  EXPECT_EQ(r.pub_date, "2024-05-01T12:00:00Z");
  ASSERT_TRUE(r.top_level.has_value());
  EXPECT_EQ(r.top_level->signature, "sig");

  EXPECT_EQ(parse_ok(R"({"name":"0.4.0","url":"https://u/x","signature":"s"})").version.to_string(), "0.4.0");
  EXPECT_EQ(parse_ok(R"({"version":"1.0.0","name":"2.0.0","url":"https://u/x","signature":"s"})").version.to_string(),
            "1.0.0");
  ReleaseDescription nulls = parse_ok(R"({"version":"1.0.0","notes":null,"pub_date":null,"platforms":null,
                                          "url":"https://u/x","signature":"s"})");
  EXPECT_FALSE(nulls.notes.has_value());
  EXPECT_FALSE(nulls.has_platforms);
}

TEST(ReleaseDescription, ChoosesTheInstallerOfThisBuild) {
  EXPECT_EQ(chosen_url(R"({"version":"1.0.0","platforms":{
      "windows-x86_64":{"url":"https://u/plain","signature":"s"},
      "windows-x86_64-nsis":{"url":"https://u/nsis","signature":"s"}}})"),
            "https://u/nsis");
  EXPECT_EQ(
      chosen_url(R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://u/plain","signature":"s"}}})"),
      "https://u/plain");
  // With platforms present the top-level pair is ignored, even when it is malformed.
  EXPECT_EQ(chosen_url(R"({"version":"1.0.0","url":"https://u/top","signature":7,
      "platforms":{"windows-x86_64":{"url":"https://u/plain","signature":"s"}}})"),
            "https://u/plain");
  EXPECT_EQ(chosen_url(R"({"version":"1.0.0","url":"https://u/top","signature":"s"})"), "https://u/top");
}

TEST(ReleaseDescription, OnlyOtherPlatformsIsAnError) {
  auto installer = installer_for_this_build(parse_ok(R"({"version":"1.0.0","platforms":{
      "linux-x86_64":{"url":"https://u/l","signature":"s"},"darwin-aarch64":{"url":"https://u/d","signature":"s"}}})"));
  ASSERT_FALSE(installer.ok());
  EXPECT_NE(installer.error().find("windows-x86_64-nsis"), std::string::npos);
  EXPECT_FALSE(installer_for_this_build(parse_ok(R"({"version":"1.0.0","platforms":{}})")).ok());
}

TEST(ReleaseDescription, RefusesHostileDocuments) {
  const std::string deep_array = std::string(100000, '[') + std::string(100000, ']');
  const std::string oversize = R"({"version":"1.0.0","url":"https://u/x","signature":"s","notes":")" +
                               std::string(kMaxReleaseDescriptionBytes, 'n') + "\"}";
  const std::string with_nul = std::string(R"({"version":"1.0.0","url":"https://u/x","signature":"s"})") + '\0';
  const std::string cases[] = {
      "",
      "null",
      "[]",
      "\"1.0.0\"",
      "{",
      R"({"version":"1.0.0","url":"https://u/x","signature":"s"} trailing)",
      with_nul,
      deep_array,
      oversize,
      // version
      R"({"url":"https://u/x","signature":"s"})",
      R"({"version":null,"name":null,"url":"https://u/x","signature":"s"})",
      R"({"version":103,"url":"https://u/x","signature":"s"})",
      R"({"version":"v","url":"https://u/x","signature":"s"})",
      R"({"version":"1.0","url":"https://u/x","signature":"s"})",
      R"({"version":"1.0.0.0","url":"https://u/x","signature":"s"})",
      R"({"version":"\u0000","url":"https://u/x","signature":"s"})",
      "{\"version\":\"1.0.0\xff\",\"url\":\"https://u/x\",\"signature\":\"s\"}",  // bad UTF-8
      // optional fields of the wrong kind
      R"({"version":"1.0.0","notes":["a"],"url":"https://u/x","signature":"s"})",
      R"({"version":"1.0.0","pub_date":"yesterday","url":"https://u/x","signature":"s"})",
      R"({"version":"1.0.0","pub_date":20240501,"url":"https://u/x","signature":"s"})",
      // installer fields
      R"({"version":"1.0.0","url":"https://u/x"})",
      R"({"version":"1.0.0","signature":"s"})",
      R"({"version":"1.0.0","url":"https://u/x","signature":null})",
      R"({"version":"1.0.0","url":["https://u/x"],"signature":"s"})",
      R"({"version":"1.0.0","platforms":"windows-x86_64"})",
      R"({"version":"1.0.0","platforms":{"windows-x86_64":"https://u/x"}})",
      R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://u/x"}}})",
      R"({"version":"1.0.0","platforms":{"windows-x86_64":{"signature":"s"}}})",
      R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":1,"signature":"s"}}})",
  };
  for (const std::string& json : cases) {
    EXPECT_FALSE(parse_release_description(json).ok()) << json.substr(0, 120);
  }
}

TEST(Rfc3339, AcceptsOnlyCompleteValidTimes) {
  for (std::string_view ok : {"2024-05-01T12:30:00Z", "2024-05-01t12:30:00z", "2024-02-29T00:00:00+01:00",
                              "2000-02-29T23:59:60.123456789-12:30", "1999-12-31T23:59:59.5Z"}) {
    EXPECT_TRUE(is_rfc3339_date_time(ok)) << ok;
  }
  for (std::string_view bad :
       {"", "2024-05-01", "2024-05-01T12:30:00", "2024-05-01 12:30:00Z", "2023-02-29T00:00:00Z", "1900-02-29T00:00:00Z",
        "2024-04-31T00:00:00Z", "2024-13-01T00:00:00Z", "2024-00-10T00:00:00Z", "2024-05-01T24:00:00Z",
        "2024-05-01T12:60:00Z", "2024-05-01T12:30:61Z", "2024-05-01T12:30:00.Z", "2024-05-01T12:30:00+0100",
        "2024-05-01T12:30:00+24:00", "2024-05-01T12:30:00Zjunk", "24-05-01T12:30:00Z", "2024-5-01T12:30:00Z",
        "+2024-05-01T12:30:00Z"}) {
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
  }
}

}  // namespace
}  // namespace velmo::updater
