// Fatal reports and exit code 101.
#include "framework/fatal.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace velmo::host {
namespace {

// Static initialisation runs on the process's first thread, before main.
const std::thread::id first_thread = std::this_thread::get_id();

// Threads other than the first go by the name they gave themselves or, on Linux, the one
// they inherited from the thread that made them.
std::string this_thread_name() {
  if (std::this_thread::get_id() == first_thread) return "main";
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0] != '\0') return name;
  return "<unnamed>";
}

}  // namespace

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

void end_on_exception() noexcept {
  std::fputs(fatal_report(this_thread_name(), current_exception_text()).c_str(), stderr);
  end_process_at_once(fatal_exit_code);
}

}  // namespace velmo::host
