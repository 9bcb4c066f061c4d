// Environment variables, paths, recorded arguments and held requests of the tests under Wine.
#include "test_environment.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace velmo::host::testing {

std::string environment_text(const char* name) {
  // getenv gives null for an unset variable, and a std::string must not be built from null. A
  // variable that is set but empty gives the same result as an unset one.
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::filesystem::path wine_path(std::string unix_path) {
  // "/tmp/a" becomes "Z:\tmp\a".
  for (char& c : unix_path) c = c == '/' ? '\\' : c;
  return std::filesystem::path("Z:" + unix_path);
}

std::vector<std::string> recorded_arguments(const std::filesystem::path& record) {
  std::ifstream in(record, std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> arguments;
  // A NUL ends each argument, so "/P\0/R\0" gives two and an empty argument is kept. Text after
  // the last NUL is dropped, and a record that cannot be opened gives an empty list.
  for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(all.substr(start, end - start));
  }
  return arguments;
}

bool wait_until_the_server_holds_a_request() {
  using namespace std::chrono_literals;
  const std::filesystem::path held = wine_path(environment_text("VELMO_TEST_SERVED_DIR")) / "held";
  // The deadline is set once, before the first look for the file.
  for (auto deadline = std::chrono::steady_clock::now() + 60s; !std::filesystem::exists(held);) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace velmo::host::testing
