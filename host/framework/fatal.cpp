// Fatal reports and exit code 101.
#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace velmo::host {

std::string fatal_report(std::string_view thread_name, std::string_view message) {
  return "fatal error in thread '" + std::string(thread_name) + "': " + std::string(message) + "\n";
}

void fatal_exit(std::string_view thread_name, std::string_view message) {
  std::fputs(fatal_report(thread_name, message).c_str(), stderr);
  std::fflush(nullptr);
  std::exit(fatal_exit_code);
}

void end_process_at_once(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

std::string current_exception_text() {
  try {
    if (const auto current = std::current_exception()) std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
  }
  return "unknown error";
}

void end_on_main_thread_exception() noexcept {
  std::fputs(fatal_report("main", current_exception_text()).c_str(), stderr);
  end_process_at_once(fatal_exit_code);
}

}  // namespace velmo::host
