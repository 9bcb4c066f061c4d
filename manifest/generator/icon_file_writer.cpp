// Build tool: writes the program's Windows icon file from the window mark, one 32-bit
// image (BGRA with an AND mask) for each size named on the command line.
// usage: icon_file_writer OUT.ico SIDE...   (each SIDE from 1 to 256)
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "velmo/manifest/window_icon.hpp"

namespace {

using velmo::manifest::RgbaImage;

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// One icon image as the icon format stores it: a bitmap header of double height, the
// colour rows bottom-up in BGRA, then the 1-bit AND mask (set where fully transparent),
// each mask row padded to 32 bits.
std::vector<std::uint8_t> icon_image(const RgbaImage& image) {
  const std::uint32_t side = image.width;
  const std::uint32_t mask_row = (side + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  put32(out, 40);          // header size
  put32(out, side);        // width
  put32(out, side * 2);    // colour and mask
  put16(out, 1);           // planes
  put16(out, 32);          // bits per pixel
  put32(out, 0);           // uncompressed
  put32(out, side * side * 4 + mask_row * side);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (std::uint32_t row = side; row-- > 0;) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint8_t* p = &image.rgba[(std::size_t{row} * side + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (std::uint32_t row = side; row-- > 0;) {
    std::vector<std::uint8_t> bits(mask_row, 0);
    for (std::uint32_t x = 0; x < side; ++x) {
      if (image.rgba[(std::size_t{row} * side + x) * 4 + 3] == 0) bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), bits.begin(), bits.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: icon_file_writer OUT.ico SIDE...\n", stderr);
    return 2;
  }
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<std::uint32_t> sides;
  for (int i = 2; i < argc; ++i) {
    const unsigned long side = std::stoul(argv[i]);
    if (side < 1 || side > 256) {
      std::fprintf(stderr, "icon_file_writer: size %s is outside 1 to 256\n", argv[i]);
      return 2;
    }
    sides.push_back(static_cast<std::uint32_t>(side));
    images.push_back(icon_image(velmo::manifest::window_mark(static_cast<std::uint32_t>(side))));
  }

  std::vector<std::uint8_t> file;
  put16(file, 0);  // reserved
  put16(file, 1);  // icons
  put16(file, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::uint8_t side_byte = static_cast<std::uint8_t>(sides[i] == 256 ? 0 : sides[i]);  // 0 means 256
    file.insert(file.end(), {side_byte, side_byte, 0, 0});
    put16(file, 1);   // planes
    put16(file, 32);  // bits per pixel
    put32(file, static_cast<std::uint32_t>(images[i].size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "icon_file_writer: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
