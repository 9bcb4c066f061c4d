// Loads the default window icon from this program's own resources and writes what came
// of it to standard error as one JSON object: {"error": text}, or the image's size with
// the alpha of its top-left and top-right pixels. Built without resources, and with the
// test icons of make_test_icons.py.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "velmo/manifest/window_icon.hpp"

int main() {
  const auto loaded = velmo::manifest::load_default_window_icon();
  nlohmann::json seen;
  if (const auto* error = std::get_if<std::string>(&loaded)) {
    seen["error"] = *error;
  } else {
    const auto& image = std::get<velmo::manifest::RgbaImage>(loaded);
    const std::size_t right = (std::size_t{image.width} - 1) * 4;
    seen = {{"width", image.width},
            {"height", image.height},
            {"left", {image.rgba[0], image.rgba[1], image.rgba[2], image.rgba[3]}},
            {"right", {image.rgba[right], image.rgba[right + 1], image.rgba[right + 2], image.rgba[right + 3]}}};
  }
  std::fputs(seen.dump().c_str(), stderr);
  return 0;
}
