// The WebView2 runtime the window needs: the installation check and the task dialog that
// tells the user it is missing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace velmo::host {

// The installed runtime's version, from the runtime's version entries in the registry
// (per machine, then for the current user); nothing when none names a usable version.
std::optional<std::wstring> installed_web_view_runtime();

// Sees the dialog's window once it exists; tests read it and close the dialog with it.
using DialogShown = void (*)(HWND dialog);

// The modal task dialog "Error" that names the missing runtime and links to its download
// page. Returns once the user has closed it.
void show_missing_web_view_runtime(DialogShown on_shown = nullptr);

}  // namespace velmo::host
