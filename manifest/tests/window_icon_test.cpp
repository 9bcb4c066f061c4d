/*
 * Covers the path from a system metric to a finished window icon: the side length, the conversion
 * of blue-first pixels and a mask to RGBA, and the mark drawn at several sizes. The default icon
 * is compared with that same mark, on Windows at whatever size was loaded and elsewhere at 32.
 */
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
  // One non-zero alpha, here 128, is enough for the colour data's own alpha to count. The first
  // pixel therefore stays at 0, although the mask would make it opaque.
  const std::vector<std::uint8_t> bgra = {10, 20, 30, 0, 40, 50, 60, 128};
  const std::vector<std::uint8_t> mask = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(convert_icon_pixels(bgra, mask), (std::vector<std::uint8_t>{30, 20, 10, 0, 60, 50, 40, 128}));
}

TEST(WindowIcon, ColourWithoutAlphaTakesTransparencyFromTheMask) {
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  // Only the first byte of each mask pixel counts: 0 gives opaque, even with the 9s after it, and
  // 255 gives transparent.
  const std::vector<std::uint8_t> mask = {0, 9, 9, 9, 255, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(convert_icon_pixels(bgra, mask),
            (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 255}));
}

TEST(WindowIcon, ShorterMaskCoversOnlyThePixelsBothHave) {
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 0, 4, 5, 6, 0};
  const std::vector<std::uint8_t> mask = {0, 0, 0, 0};
  // The second pixel has no mask entry, so it keeps alpha 0, but its blue and red are still
  // swapped.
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

// The Windows icon images are drawn from the mark at these sizes: one picture at each.
TEST(WindowIcon, MarkIsTheSamePictureAtEverySize) {
  EXPECT_EQ(window_mark(32).rgba, embedded_window_icon().rgba);
  for (const std::uint32_t side : {16u, 24u, 32u, 48u, 64u, 256u}) {
    SCOPED_TRACE(side);
    const RgbaImage mark = window_mark(side);
    ASSERT_EQ(mark.rgba.size(), std::size_t{side} * side * 4);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) { return &mark.rgba[(std::size_t{y} * side + x) * 4]; };
    EXPECT_EQ(pixel(0, 0)[3], 0u) << "rounded corner";
    EXPECT_EQ(pixel(side - 1, side - 1)[3], 0u) << "rounded corner";
    const std::uint8_t* edge = pixel(side / 16, side / 2);
    EXPECT_EQ(edge[3], 255u);
    EXPECT_LT(edge[0], 128u) << "indigo at the edge";
    // Multiplying before dividing keeps the integer result useful: side 16 gives row 11, whereas
    // 22 / 32 alone would be 0.
    const std::uint8_t* v_foot = pixel(side / 2, side * 22 / 32);
    EXPECT_EQ(std::vector<std::uint8_t>(v_foot, v_foot + 4), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  }
}

#if defined(_WIN32)
// The test program carries the program's icon resources.
TEST(WindowIcon, DefaultIconIsTheMarkFromThisProgramsIconGroup) {
  const auto icon = load_default_window_icon();
  // The other alternative is an error text, which is read only when the check fails.
  ASSERT_TRUE(std::holds_alternative<RgbaImage>(icon)) << std::get<std::string>(icon);
  const RgbaImage& image = std::get<RgbaImage>(icon);
  EXPECT_EQ(image.width, image.height);
  // The loaded size may vary, so the mark is redrawn at that size for the comparison.
  EXPECT_EQ(image.rgba, window_mark(image.width).rgba);
}
#else
TEST(WindowIcon, DefaultIconIsTheEmbeddedMarkHere) {
  const auto icon = load_default_window_icon();
  ASSERT_TRUE(std::holds_alternative<RgbaImage>(icon));
  EXPECT_EQ(std::get<RgbaImage>(icon).rgba, embedded_window_icon().rgba);
}
#endif

}  // namespace
}  // namespace velmo::manifest
