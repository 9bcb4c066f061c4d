// Main-loop and page-script helpers for display tests.
#include "display_harness.hpp"

#include <gtk/gtk.h>

#include <chrono>

namespace velmo::host::testing {

// Drives the default GLib main loop from test code so that asynchronous web view work finishes
// before the caller goes on. The load wait and the script runner each set a flag from a callback,
// and the spin loop dispatches events until that flag holds. When the guard runs out, the caller
// gets false or a scriptError value.
bool spin_until(const std::function<bool()>& done, int guard_ms) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    // The iteration does not block, so the deadline is still checked when no event arrives; the 1
    // ms sleep keeps an idle loop from using a full core.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

bool wait_for_load(WebKitWebView* view) {
  bool finished = false;
  const gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                            if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                                          }),
                                          &finished);
  const bool ok = spin_until([&] { return finished; });
  g_signal_handler_disconnect(view, handler);
  return ok;
}

nlohmann::json run_page_script(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool done = false;
    nlohmann::json value;
  } outcome;
  const std::string wrapped = "try { return JSON.stringify(await (async () => {" + body +
                              "})() ?? null); } catch (e) { return JSON.stringify({thrown: String(e && e.message || e)}); }";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& out = *static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          // With exceptions off, unparsable text gives a discarded value instead of throwing
          // through GLib's C frames.
          out.value = nlohmann::json::parse(text, nullptr, false);
          g_free(text);
          g_object_unref(value);
        } else {
          out.value = {{"scriptError", error ? error->message : "unknown"}};
          g_clear_error(&error);
        }
        out.done = true;
      },
      &outcome);
  if (!spin_until([&] { return outcome.done; })) return {{"scriptError", "the page did not answer"}};
  return outcome.value;
}

}  // namespace velmo::host::testing
