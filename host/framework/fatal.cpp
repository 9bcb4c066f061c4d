// Fatal reports and exit code 101.
#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace velmo::host {

std::string fatal_report(std::string_view thread_name, std::string_view message) {
  return "fatal error in thread '" + std::string(thread_name) + "': " + std::string(message) + "\n";
}

void fatal_exit(std::string_view thread_name, std::string_view message) {
  std::fputs(fatal_report(thread_name, message).c_str(), stderr);
  std::fflush(nullptr);
  std::exit(fatal_exit_code);
}

}  // namespace velmo::host
