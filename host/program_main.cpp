// Entry of the Windows program: COM for the window's web view, apartment-threaded on
// this first thread before anything else, then the host.
#include <objbase.h>

#include "framework/fatal.hpp"
#include "startup/run.hpp"

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) velmo::host::fatal_exit("main", "COM could not start");
  velmo::host::run();
}
