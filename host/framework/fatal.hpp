// Fatal errors: a report naming the thread on standard error, then exit code 101, as at
// every start-up failure. Nothing is retried and no dialog is shown.
#pragma once

#include <string>
#include <string_view>

namespace velmo::host {

inline constexpr int fatal_exit_code = 101;

// The report line: "fatal error in thread '<thread>': <message>".
std::string fatal_report(std::string_view thread_name, std::string_view message);

// Writes the report, flushes standard output and ends the process with code 101.
[[noreturn]] void fatal_exit(std::string_view thread_name, std::string_view message);

// Flushes standard output and ends the process now, with no exit handlers and no
// teardown of the loop or the windows that could hold it up.
[[noreturn]] void end_process_at_once(int code);

// The text of the exception being handled; "unknown error" when it is no std::exception.
std::string current_exception_text();

// For the exception being handled on any thread, caught there or escaping it (run_with
// makes this the terminate handler): the report naming the calling thread ("main" on the
// process's first thread, else the name the thread was given), then code 101 at once, so
// that nothing unwinds through the window system's frames and no thread runs exit
// handlers while the loop goes on.
[[noreturn]] void end_on_exception() noexcept;

// Runs `body`, a main-thread task or window procedure body; an exception ends the
// process there (end_on_exception).
template <typename Body>
auto guard_main_thread(Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    end_on_exception();
  }
}

}  // namespace velmo::host
