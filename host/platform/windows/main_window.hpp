// The window "main" on Windows, as far as this tree builds it: the web view runtime comes
// first. The window on the WebView2 web view itself needs the runtime's SDK and is not
// part of this tree, so opening it fails after the check.
#pragma once

#include "core/result.hpp"
#include "platform/windows/web_view_runtime.hpp"

namespace velmo::host {

// Without a runtime: the missing-runtime dialog, then the failure once it is closed.
Status open_main_window(DialogShown on_dialog = nullptr);

// The program's start on Windows up to its window: a window that cannot be opened ends
// the process like every failed set-up, with code 101.
[[noreturn]] void start_windows_program(DialogShown on_dialog = nullptr);

}  // namespace velmo::host
