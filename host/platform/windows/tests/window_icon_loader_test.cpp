// The default window icon's loader in programs whose resources differ from the real
// program's (icon_probe.cpp): none at all, a monochrome icon, and a colour icon without
// alpha whose transparency comes from its mask.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "child_program.hpp"

namespace velmo::host {
namespace {

nlohmann::json probe(const std::string& variant) {
  const auto ended = testing::run_child_program(
      testing::test_program_folder() / ("velmo_icon_probe_" + variant + ".exe"), {});
  EXPECT_TRUE(ended.finished);
  EXPECT_EQ(ended.exit_code, 0u);
  return nlohmann::json::parse(ended.error_output, nullptr, false);
}

TEST(WindowIconLoader, WithoutAnIconResourceTheSystemErrorIsTheResult) {
  const auto seen = probe("none");
  ASSERT_TRUE(seen.contains("error")) << seen;
  EXPECT_FALSE(seen["error"].get<std::string>().empty());
}

TEST(WindowIconLoader, MonochromeIconIsRefused) {
  EXPECT_EQ(probe("monochrome"), nlohmann::json({{"error", "monochrome icons are not supported"}}));
}

TEST(WindowIconLoader, ColourWithoutAlphaTakesItsTransparencyFromTheMask) {
  const auto seen = probe("masked");
  ASSERT_FALSE(seen.contains("error")) << seen;
  EXPECT_EQ(seen["width"], 32);
  EXPECT_EQ(seen["height"], 32);
  EXPECT_EQ(seen["left"], nlohmann::json({30, 20, 10, 0}));
  EXPECT_EQ(seen["right"], nlohmann::json({30, 20, 10, 255}));
}

}  // namespace
}  // namespace velmo::host
