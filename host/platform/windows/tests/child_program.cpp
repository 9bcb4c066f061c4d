// Child programs for the tests under Wine.
#include "child_program.hpp"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace velmo::host::testing {

// Starts a program beside the test, lets the test act on it while it runs, and collects its exit
// code and error output. run_child_program sends standard error to a temporary file and reads that
// back once the child has ended. Its while_running callback gets the process id that
// wait_for_window needs to find the child's window.
std::filesystem::path test_program_folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
}

Ended run_child_program(const std::filesystem::path& program, const Environment& environment,
                        const std::function<void(DWORD process_id)>& while_running) {
  // A file of each run's own: a program the child started may still hold it open.
  static int runs = 0;
  const std::filesystem::path errors = std::filesystem::temp_directory_path() /
                                       (L"velmo-child-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                        std::to_wstring(++runs) + L".err");
  // The handle must be inheritable and CreateProcessW must be told to inherit handles; without
  // either the child could not write to the file.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE error_file = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (error_file == INVALID_HANDLE_VALUE) return {};
  // The child gets a copy of this process's environment, so the variables are set here before the
  // start and deleted right after it. Names the test itself needs must not be used.
  for (const auto& [name, value] : environment) SetEnvironmentVariableW(name.c_str(), value.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = error_file;
  PROCESS_INFORMATION process{};
  // The quotes keep a path with spaces together as one argument. CreateProcessW may write to the
  // command line, so it gets a mutable string.
  std::wstring line = L"\"" + program.native() + L"\"";
  const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process);
  for (const auto& entry : environment) SetEnvironmentVariableW(entry.first.c_str(), nullptr);
  CloseHandle(error_file);
  Ended ended;
  if (!started) return ended;
  if (while_running) while_running(process.dwProcessId);
  ended.finished = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
  if (!ended.finished) TerminateProcess(process.hProcess, 1);
  GetExitCodeProcess(process.hProcess, &ended.exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::ifstream in(errors, std::ios::binary);
  ended.error_output.assign(std::istreambuf_iterator<char>(in), {});
  in.close();
  // A program the child started may still hold the file, and removal then fails; the error code
  // keeps that from throwing.
  std::error_code ignored;
  std::filesystem::remove(errors, ignored);
  return ended;
}

namespace {

struct Search {
  DWORD process_id;
  const std::wstring* title;
  HWND found = nullptr;
};

BOOL CALLBACK match_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Holds 127 characters and the closing zero; a longer title is compared in its cut form.
  wchar_t title[128] = {};
  GetWindowTextW(window, title, 128);
  if (owner == search->process_id && IsWindowVisible(window) && *search->title == title) {
    search->found = window;
    // FALSE stops EnumWindows at the first match, TRUE goes on to the next window.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND wait_for_window(DWORD process_id, const std::wstring& title) {
  using namespace std::chrono_literals;
  // The window appears some time after the process starts, so the search is repeated every 50 ms;
  // null means the minute ran out.
  for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
    Search search{process_id, &title};
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

}  // namespace velmo::host::testing
