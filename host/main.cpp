// The desktop program's entry: runs the host on the process's first thread. A fatal
// error that escapes start-up ends the process with exit code 101.
#include <exception>

#include "framework/fatal.hpp"
#include "startup/run.hpp"

int main() {
  try {
    velmo::host::run();
  } catch (const std::exception& error) {
    velmo::host::fatal_exit("main", error.what());
  } catch (...) {
    velmo::host::fatal_exit("main", "unknown error");
  }
}
