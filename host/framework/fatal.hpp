// Fatal start-up errors: a report naming the thread on standard error, then exit code
// 101. Nothing is retried and no dialog is shown.
#pragma once

#include <string>
#include <string_view>

namespace velmo::host {

inline constexpr int fatal_exit_code = 101;

// The report line: "fatal error in thread '<thread>': <message>".
std::string fatal_report(std::string_view thread_name, std::string_view message);

// Writes the report, flushes standard output and ends the process with code 101.
[[noreturn]] void fatal_exit(std::string_view thread_name, std::string_view message);

}  // namespace velmo::host
