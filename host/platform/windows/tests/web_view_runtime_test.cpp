// The web view runtime under Wine, which has none: the registry check against planted
// version entries, the missing-runtime dialog read back from its window, and the
// process ending with 101 once the dialog is closed.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_program.hpp"
#include "platform/windows/web_view_runtime.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmo::host {
namespace {

constexpr const wchar_t* client_key = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct Entry {
  HKEY root;
  // Extra access flags that choose the 32-bit or 64-bit view of the registry; 0 keeps the
  // process's default. Planting and removing must use the same view, or the entry would stay
  // behind.
  REGSAM view;
};
const Entry per_machine{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
const Entry per_user{HKEY_CURRENT_USER, 0};

// A failed ASSERT_EQ returns from this helper only; the calling test runs on with the failure
// recorded.
void plant_version(Entry entry, const wchar_t* version) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(entry.root, client_key, 0, nullptr, 0, KEY_SET_VALUE | entry.view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD bytes = static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t));
  EXPECT_EQ(RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), bytes), ERROR_SUCCESS);
  RegCloseKey(key);
}

// Deletes the whole key with its "pv" value, not the value alone. The result is ignored.
void remove_version(Entry entry) { RegDeleteKeyExW(entry.root, client_key, entry.view, 0); }

TEST(WebViewRuntime, InstalledOnlyWhenAVersionEntryNamesAUsableVersion) {
  // The cases below count on this starting state: an entry already present could make the two
  // unusable versions look installed.
  EXPECT_FALSE(installed_web_view_runtime()) << "Wine has no runtime";
  struct Case {
    const char* what;
    Entry entry;
    const wchar_t* version;
    bool installed;
  };
  const Case cases[] = {
      {"per machine", per_machine, L"120.0.2210.91", true},
      {"per user", per_user, L"121.0.2277.83", true},
      {"left by an uninstall", per_user, L"0.0.0.0", false},
      {"empty", per_machine, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plant_version(c.entry, c.version);
    const auto found = installed_web_view_runtime();
    // The entry goes as soon as the lookup is done, so that each case meets only its own version.
    remove_version(c.entry);
    EXPECT_EQ(found.has_value(), c.installed);
    if (found && c.installed) {
      EXPECT_EQ(*found, c.version);
    }
  }
}

// What the dialog's window showed; the observer clicks its OK button.
struct SeenDialog {
  std::wstring title;
  std::vector<std::pair<std::wstring, std::wstring>> children;  // class, text
  std::vector<int> button_ids;
  bool shows_icon = false;
};
// Global because the observer receives only the dialog's handle and has no other way to hand its
// findings to the test.
SeenDialog seen;

BOOL CALLBACK record_child(HWND child, LPARAM) {
  wchar_t class_name[64] = {};
  GetClassNameW(child, class_name, 64);
  // The extra character is room for the terminator that GetWindowTextW writes. For "OK" the buffer
  // holds 3, the call returns 2, and the resize cuts the text to 2.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
  // Hidden buttons are left out of the ids, though their class and text are still listed among the
  // children.
  if (std::wstring_view(class_name) == L"Button" && (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) seen.button_ids.push_back(GetDlgCtrlID(child));
  if (std::wstring_view(class_name) == L"Static" && SendMessageW(child, STM_GETICON, 0, 0)) seen.shows_icon = true;
  seen.children.emplace_back(class_name, std::move(text));
  // TRUE keeps the enumeration going; FALSE would stop it at this child.
  return TRUE;
}

void record_and_close(HWND dialog) {
  seen = {};
  wchar_t title[64] = {};
  GetWindowTextW(dialog, title, 64);
  seen.title = title;
  EnumChildWindows(dialog, record_child, 0);
  // Posted, not sent: the click waits in the dialog's queue until this function has returned, so
  // the children are read before the dialog closes.
  PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
}

TEST(WebViewRuntime, MissingRuntimeDialogIsAnErrorWithOneOkButtonAndTheDownloadLink) {
  show_missing_web_view_runtime(record_and_close);
  EXPECT_EQ(seen.title, L"Error");
  EXPECT_EQ(seen.button_ids, std::vector<int>{IDOK});
  EXPECT_TRUE(seen.shows_icon);
  const std::wstring* content = nullptr;
  for (const auto& [class_name, text] : seen.children) {
    // rfind from position 0 can match only at the start, so this is a prefix test. The pointer
    // stays valid as long as seen.children is not changed.
    if (text.rfind(L"Could not find the WebView2 Runtime.", 0) == 0) content = &text;
  }
  // Must be an ASSERT, since the lines after it dereference the pointer.
  ASSERT_NE(content, nullptr) << "no control shows the text";
  EXPECT_NE(content->find(L"<A HREF=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"), std::wstring::npos)
      << to_utf8(*content);
  EXPECT_NE(content->find(L"another user account"), std::wstring::npos);
}

// The shipped program has no web view of its own: under Wine, which has no runtime, its
// start ends at the window with the dialog, then with 101.
TEST(WebViewRuntime, ProgramShowsTheDialogThenEndsWith101) {
  const auto ended = testing::run_child_program(testing::test_program_folder() / VELMO_PROGRAM, {}, [](DWORD id) {
    HWND dialog = testing::wait_for_window(id, L"Error");
    // This returns from the lambda only, without a click; the checks on how the program ended
    // still run.
    ASSERT_NE(dialog, nullptr) << "no dialog appeared";
    PostMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
  });
  ASSERT_TRUE(ended.finished);
  EXPECT_EQ(ended.exit_code, 101u);
  EXPECT_NE(ended.error_output.find(
                "fatal error in thread 'main': Failed to setup app: Could not find the WebView2 Runtime"),
            std::string::npos)
      << ended.error_output;
}

}  // namespace
}  // namespace velmo::host
