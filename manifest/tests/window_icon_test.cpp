#include "velmo/manifest/window_icon.hpp"

#include <gtest/gtest.h>

namespace velmo::manifest {
namespace {

TEST(WindowIcon, NonPositiveMetricGives32) {
  EXPECT_EQ(icon_side_from_metric(0), 32u);
  EXPECT_EQ(icon_side_from_metric(-5), 32u);
  EXPECT_EQ(icon_side_from_metric(48), 48u);
}

TEST(WindowIcon, ColourWithAlphaKeepsItAndSwapsBlueAndRed) {
  const std::vector<std::uint8_t> bgra = {10, 20, 30, 0, 40, 50, 60, 128};
  const std::vector<std::uint8_t> mask = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(convert_icon_pixels(bgra, mask), (std::vector<std::uint8_t>{30, 20, 10, 0, 60, 50, 40, 128}));
}

TEST(WindowIcon, ColourWithoutAlphaTakesTransparencyFromTheMask) {
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  const std::vector<std::uint8_t> mask = {0, 9, 9, 9, 255, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(convert_icon_pixels(bgra, mask),
            (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 255}));
}

TEST(WindowIcon, ShorterMaskCoversOnlyThePixelsBothHave) {
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 0, 4, 5, 6, 0};
  const std::vector<std::uint8_t> mask = {0, 0, 0, 0};
  EXPECT_EQ(convert_icon_pixels(bgra, mask), (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 0}));
}

TEST(WindowIcon, EmbeddedMarkIs32By32Rgba) {
  const RgbaImage icon = embedded_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(icon.rgba[3], 0u);                        // rounded corner: transparent
  EXPECT_EQ(icon.rgba[(16 * 32 + 2) * 4 + 3], 255u);  // inside the square: opaque
}

#if !defined(_WIN32)
TEST(WindowIcon, DefaultIconIsTheEmbeddedMarkHere) {
  const auto icon = load_default_window_icon();
  ASSERT_TRUE(std::holds_alternative<RgbaImage>(icon));
  EXPECT_EQ(std::get<RgbaImage>(icon).rgba, embedded_window_icon().rgba);
}
#endif

}  // namespace
}  // namespace velmo::manifest
