// Pixel conversion of the default window icon and the embedded 32x32 mark.
#include "velmo/manifest/window_icon.hpp"

#include <array>

namespace velmo::manifest {
namespace {

// This one constant sets both the pixel size of the embedded image and the unit grid on which
// paint_mark lays out its shapes.
constexpr std::uint32_t mark_side = 32;
constexpr std::uint32_t fallback_side = 32;

// Projects the point onto the line through a and b and clamps t to 0..1, so a point past an end is
// measured to that end. The result stays squared, so no square root is needed. The two ends must
// differ, or the division has a zero divisor. For (16, 26) and the segment (9, 9)-(16, 24), t is
// 304/274, clamped to 1, and the result is 4, which counts as stroke.
constexpr double squared_distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double cx = ax + t * dx - px, cy = ay + t * dy - py;
  return cx * cx + cy * cy;
}

// A rounded square shading from indigo to violet with a white "V", laid out on a 32-unit
// grid and sampled at each pixel's centre, so every size shows the same picture.
template <class Pixels>
constexpr void paint_mark(std::uint32_t side, Pixels& px) {
  constexpr double grid = mark_side;
  constexpr double radius = 7.0;
  const double scale = grid / side;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const double cx = (x + 0.5) * scale, cy = (y + 0.5) * scale;
      // nx and ny are the nearest point of the inner square 7..25, so only the corners are
      // rounded. At side 32, pixel (0, 0) has its centre at 0.5 and gives 84.5 > 49, outside,
      // while pixel (16, 0) gives 42.25, inside.
      const double nx = cx < radius ? radius : (cx > grid - radius ? grid - radius : cx);
      const double ny = cy < radius ? radius : (cy > grid - radius ? grid - radius : cy);
      const bool inside = (cx - nx) * (cx - nx) + (cy - ny) * (cy - ny) <= radius * radius;
      const bool stroke = squared_distance_to_segment(cx, cy, 9, 9, 16, 24) <= 5.0 ||
                          squared_distance_to_segment(cx, cy, 23, 9, 16, 24) <= 5.0;
      const std::size_t i = (std::size_t{y} * side + x) * 4;
      // Skipped pixels are not written at all, so the caller must pass a zeroed buffer, as
      // make_mark and window_mark do.
      if (!inside) continue;  // fully transparent
      if (stroke) {
        px[i] = px[i + 1] = px[i + 2] = 255;
      } else {
        // Multiplying before dividing keeps the integer gradient exact at both ends: red is 88 in
        // the first row and 124 in the last, and row 15 of 32 gives 88 + 540/31 = 105. A side of 1
        // would divide by zero here.
        px[i] = static_cast<std::uint8_t>(88 + (124 - 88) * y / (side - 1));
        px[i + 1] = static_cast<std::uint8_t>(101 - (101 - 58) * y / (side - 1));
        px[i + 2] = static_cast<std::uint8_t>(242 - (242 - 237) * y / (side - 1));
      }
      px[i + 3] = 255;
    }
  }
}

// The 32x32 mark, computed at compile time so the image is plain static data.
constexpr std::array<std::uint8_t, mark_side * mark_side * 4> make_mark() {
  std::array<std::uint8_t, mark_side * mark_side * 4> px{};
  paint_mark(mark_side, px);
  return px;
}

constexpr auto mark_pixels = make_mark();

}  // namespace

// Zero, which GetSystemMetrics returns on failure, and negative values give the fallback side, so
// the cast never sees a negative number.
std::uint32_t icon_side_from_metric(int metric) noexcept {
  return metric > 0 ? static_cast<std::uint32_t>(metric) : fallback_side;
}

std::vector<std::uint8_t> convert_icon_pixels(std::span<const std::uint8_t> bgra_colour,
                                              std::span<const std::uint8_t> bgra_mask) {
  std::vector<std::uint8_t> rgba(bgra_colour.begin(), bgra_colour.end());
  const std::size_t pixels = rgba.size() / 4;
  bool has_alpha = false;
  // One non-zero alpha byte is enough to treat the colour bitmap's alpha as real; the mask is then
  // ignored.
  for (std::size_t p = 0; p < pixels && !has_alpha; ++p) has_alpha = rgba[p * 4 + 3] != 0;
  if (!has_alpha) {
    // The smaller pixel count bounds the loop, so a short or empty mask is never read past its
    // end. Pixels without a mask entry keep alpha 0.
    const std::size_t shared = std::min(pixels, bgra_mask.size() / 4);
    // A mask byte of 0 means opaque and any other value transparent; only the first byte of each
    // mask pixel is looked at.
    for (std::size_t p = 0; p < shared; ++p) rgba[p * 4 + 3] = bgra_mask[p * 4] == 0 ? 255 : 0;
  }
  // Exchanging bytes 0 and 2 turns BGRA into RGBA; green and alpha are already in place.
  for (std::size_t p = 0; p < pixels; ++p) std::swap(rgba[p * 4], rgba[p * 4 + 2]);
  return rgba;
}

RgbaImage window_mark(std::uint32_t side) {
  RgbaImage image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
  // The guard keeps paint_mark's division by side - 1 away from zero. A side of 1 therefore gives
  // one transparent pixel, and 0 an empty image.
  if (side > 1) paint_mark(side, image.rgba);
  return image;
}

RgbaImage embedded_window_icon() {
  return RgbaImage{mark_side, mark_side, {mark_pixels.begin(), mark_pixels.end()}};
}

#if !defined(_WIN32)
std::variant<RgbaImage, std::string> load_default_window_icon() { return embedded_window_icon(); }
#endif

}  // namespace velmo::manifest
