// The window's start on Windows and its fatal end.
#include "platform/windows/main_window.hpp"

#include "framework/fatal.hpp"

namespace velmo::host {

// Both paths through open_main_window return a failure, which start_windows_program passes to
// fatal_exit behind "Failed to setup app: "; the missing-runtime path shows its dialog first.
Status open_main_window(DialogShown on_dialog) {
  if (!installed_web_view_runtime()) {
    show_missing_web_view_runtime(on_dialog);
    return fail("Could not find the WebView2 Runtime");
  }
  return fail("the window on the WebView2 web view is not part of this build");
}

void start_windows_program(DialogShown on_dialog) {
  const Status opened = open_main_window(on_dialog);
  fatal_exit("main", "Failed to setup app: " + (opened ? std::string("no window") : opened.error()));
}

}  // namespace velmo::host
