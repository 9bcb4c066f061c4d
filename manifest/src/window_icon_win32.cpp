// Windows: the default window icon from the program's icon resource 32512, read with
// GDI at the system's icon size. Built only on Windows.
#include "velmo/manifest/window_icon.hpp"

#include <windows.h>

namespace velmo::manifest {
namespace {

constexpr WORD icon_resource_id = 32512;

std::string system_error_text(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself and stores its
  // address here, which is why the address of the pointer is passed under a cast and LocalFree
  // must release it.
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length && buffer) {
    // The first call only measures the UTF-8 length. Passing the length explicitly leaves the
    // terminating zero out of the count, so the string gets no stray NUL at its end.
    const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  if (buffer) LocalFree(buffer);
  // Codes without a system message, or with one made only of line breaks, still give a non-empty
  // text that carries the number.
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

// Reads a bitmap as uncompressed 32-bit BGRA, rows top-down.
std::variant<std::vector<std::uint8_t>, std::string> read_bitmap(HBITMAP bitmap, std::uint32_t width,
                                                                 std::uint32_t height) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return system_error_text(GetLastError());
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  // A negative height asks GDI for top-down rows; a positive one would deliver the image upside
  // down.
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // At 32 bits per pixel each row is already a multiple of four bytes, so there is no row padding
  // to add.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  // GetDIBits converts to the requested format, so the same code reads both the colour bitmap and
  // the mask. It returns the number of rows copied, and anything short of the full height is
  // treated as failure.
  const int lines = GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines < static_cast<int>(height)) return std::string("failed to read the icon bitmap");
  return pixels;
}

// GetIconInfo hands out bitmaps that its caller must delete, and the destructor does so on every
// return path. Handles start as null, so a partly filled object is released correctly. It must not
// be copied, since two destructors would then free the same handles.
struct IconParts {
  HICON icon = nullptr;
  ICONINFO info{};
  ~IconParts() {
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (icon) DestroyIcon(icon);
  }
};

}  // namespace

std::variant<RgbaImage, std::string> load_default_window_icon() {
  const std::uint32_t width = icon_side_from_metric(GetSystemMetrics(SM_CXICON));
  const std::uint32_t height = icon_side_from_metric(GetSystemMetrics(SM_CYICON));
  IconParts parts;
  // The size requested here is the size read_bitmap later reads, so the two must stay equal.
  // Without LR_SHARED the icon belongs to the caller, which is why IconParts destroys it.
  parts.icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon_resource_id),
                                             IMAGE_ICON, static_cast<int>(width), static_cast<int>(height),
                                             LR_DEFAULTCOLOR));
  if (!parts.icon) return system_error_text(GetLastError());
  if (!GetIconInfo(parts.icon, &parts.info)) return system_error_text(GetLastError());
  // A monochrome icon has no colour bitmap: its mask bitmap holds both halves stacked at double
  // height, which the reading below does not handle.
  if (!parts.info.hbmColor) return std::string("monochrome icons are not supported");

  auto colour = read_bitmap(parts.info.hbmColor, width, height);
  if (auto* error = std::get_if<std::string>(&colour)) return *error;
  auto& bgra = std::get<std::vector<std::uint8_t>>(colour);

  bool has_alpha = false;
  // Starts at byte 3 and steps by 4 to visit only alpha bytes. It is the same test as in
  // convert_icon_pixels, so the mask is read only when that function will use it.
  for (std::size_t p = 3; p < bgra.size() && !has_alpha; p += 4) has_alpha = bgra[p] != 0;
  std::vector<std::uint8_t> mask;
  if (!has_alpha && parts.info.hbmMask) {
    auto mask_bits = read_bitmap(parts.info.hbmMask, width, height);
    if (auto* error = std::get_if<std::string>(&mask_bits)) return *error;
    mask = std::move(std::get<std::vector<std::uint8_t>>(mask_bits));
  }
  return RgbaImage{width, height, convert_icon_pixels(bgra, mask)};
}

}  // namespace velmo::manifest
