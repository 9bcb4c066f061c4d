// The manifest's default window icon on a GTK window.
#pragma once

#include <gtk/gtk.h>

#include "velmo/manifest/window_icon.hpp"

namespace velmo::host {

// Sets `icon` (RGBA, rows top-down) as the window's icon; GTK keeps its own copy.
void set_window_icon(GtkWindow* window, const manifest::RgbaImage& icon);

}  // namespace velmo::host
