// The default window icon: an RGBA image (4 bytes a pixel, rows top-down). Windows
// reads icon resource 32512 through GDI; elsewhere an embedded 32x32 mark is used.
// The pixel conversion is a pure function so it can be tested anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace velmo::manifest {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// A system icon metric that is not positive gives 32.
std::uint32_t icon_side_from_metric(int metric) noexcept;

// Converts a 32-bit BGRA colour image to RGBA. When no pixel has a non-zero alpha the
// alpha comes from the mask image (255 where the mask pixel's first byte is 0, else 0)
// over as many pixels as both images have; otherwise the colour's own alpha stays.
std::vector<std::uint8_t> convert_icon_pixels(std::span<const std::uint8_t> bgra_colour,
                                              std::span<const std::uint8_t> bgra_mask);

// The program's default window icon, or the error text when it cannot be loaded.
std::variant<RgbaImage, std::string> load_default_window_icon();

// The embedded 32x32 mark used on platforms without an icon resource.
RgbaImage embedded_window_icon();

// The same mark drawn `side` pixels square (the build makes the Windows icon images
// from it); at 32 it is the embedded mark.
RgbaImage window_mark(std::uint32_t side);

}  // namespace velmo::manifest
