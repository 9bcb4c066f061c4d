// The RGBA image handed to GTK as a pixbuf.
#include "platform/linux/window_icon.hpp"

namespace velmo::host {

// Sets an RGBA image as a window's icon through a pixbuf, and leaves the window unchanged when a
// side is zero or the byte count is wrong (32 by 32 needs 4096).
void set_window_icon(GtkWindow* window, const manifest::RgbaImage& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  // The pixbuf holds its own reference to the bytes.
  g_bytes_unref(pixels);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace velmo::host
