// The runtime's documented installation check and the dialog through TaskDialogIndirect
// (Windows common controls 6, which the program's manifest selects).
#include "platform/windows/web_view_runtime.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <string_view>

namespace velmo::host {
namespace {

// The runtime's client key; the per-machine entry lives in the 32-bit registry view.
constexpr const wchar_t* runtime_key = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* download_page = L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Gives nothing for a missing key, a missing or non-string value, and a version that marks no
// installation, so the caller can simply try the next place. `view` is added to the access rights
// to select a registry view; 0 keeps the default.
std::optional<std::wstring> version_entry(HKEY root, DWORD view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, runtime_key, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t value[128];
  // RegGetValueW counts in bytes, terminating zero included, so 256 bytes leave room for 127
  // characters. A longer value makes the read fail and counts as no version.
  DWORD size = sizeof value;
  const LSTATUS read = RegGetValueW(key, nullptr, L"pv", RRF_RT_REG_SZ, nullptr, value, &size);
  // Closed before the result is looked at, so the failing path releases the key too.
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return std::nullopt;
  std::wstring version(value);
  // An empty version or 0.0.0.0 is what an uninstall leaves behind.
  if (version.empty() || version == L"0.0.0.0") return std::nullopt;
  return version;
}

HRESULT CALLBACK on_dialog_event(HWND dialog, UINT event, WPARAM, LPARAM lparam, LONG_PTR data) {
  // `data` is the DialogShown pointer that show_missing_web_view_runtime put in lpCallbackData; it
  // is zero when the caller gave none.
  if (event == TDN_CREATED && data) reinterpret_cast<DialogShown>(data)(dialog);
  if (event == TDN_HYPERLINK_CLICKED) {
    const std::wstring_view link(reinterpret_cast<const wchar_t*>(lparam));
    // The dialog does not open links by itself. Only the known page is opened, and from the
    // constant, not from the text the event carries.
    if (link == download_page) ShellExecuteW(dialog, L"open", download_page, nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

std::optional<std::wstring> installed_web_view_runtime() {
  // An unusable machine entry counts like a missing one, so an installation for the current user
  // is still found.
  if (auto machine = version_entry(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY)) return machine;
  return version_entry(HKEY_CURRENT_USER, 0);
}

void show_missing_web_view_runtime(DialogShown on_shown) {
  // The configuration below points into this string, so it has to live until TaskDialogIndirect
  // returns. The call is modal, so a local is enough.
  const std::wstring text =
      std::wstring(L"Could not find the WebView2 Runtime. Make sure it is installed, or download it from <A HREF=\"") +
      download_page + L"\">" + download_page +
      L"</A>\n\nIt may be installed for another user account, but it is not available for this one.";
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  // Without this flag the <A> markup would appear as plain text and no click event would arrive.
  config.dwFlags = TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = on_dialog_event;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(on_shown);
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace velmo::host
