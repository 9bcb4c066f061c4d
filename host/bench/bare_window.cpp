// The floor for the start-up benchmark: a plain GTK 3 + WebKitGTK 4.1 window, as small as
// such a window gets, that loads one tiny page from a custom scheme of its own. The page
// marks "bare-painted" in its user timing line two animation frames after load; the
// benchmark reads the mark through WebDriver, as it reads the client's own.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "platform/linux/automation.hpp"

namespace {

constexpr const char* page =
    "<!doctype html><html lang=en><meta charset=utf-8><title>Bare window</title>"
    "<body><p>A bare web view.</p><script>"
    "addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() =>"
    " performance.mark('bare-painted'))));"
    "</script></body></html>";

void answer(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(page, static_cast<gssize>(std::strlen(page)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(page)), "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", answer, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");

  // Started by WebKitWebDriver, the window is handed to its session as the program's is.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                            velmo::host::web_views_controlled_by_automation(), nullptr));
  velmo::host::allow_automation(context, [view] { return WEBKIT_WEB_VIEW(view); });

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1240, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
