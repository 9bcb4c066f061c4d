// Entry of the Windows program image.
#include "platform/windows/main_window.hpp"

int main() { velmo::host::start_windows_program(); }
