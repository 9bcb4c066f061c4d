// The desktop program's entry: runs the host on the process's first thread.
#include "startup/run.hpp"

int main() { velmo::host::run(); }
