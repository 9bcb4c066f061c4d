// Running one of the test's own programs (they lie beside the test) as a child process:
// its exit code and what it wrote to standard error.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmo::host::testing {

std::filesystem::path test_program_folder();

struct Ended {
  bool finished = false;  // false: it was still running after the time limit, and was ended
  DWORD exit_code = 0;
  std::string error_output;
};

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// Starts `program` with these variables added to the environment; `while_running` gets
// its process id and may act on it; then waits for its end (at most two minutes).
Ended run_child_program(const std::filesystem::path& program, const Environment& environment,
                        const std::function<void(DWORD process_id)>& while_running = {});

// Waits (at most a minute) for a visible top-level window of the process with this title.
HWND wait_for_window(DWORD process_id, const std::wstring& title);

}  // namespace velmo::host::testing
