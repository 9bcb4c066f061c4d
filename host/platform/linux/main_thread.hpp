// The process's first thread: the only thread the window runtime may run on, and the
// thread every group answer and window call is brought back to.
#pragma once

#include <functional>

namespace velmo::host {

// True on the thread the process started with.
bool on_process_first_thread() noexcept;

// Runs `task` on the main thread's event loop; at once when already there and the loop
// runs. Callable from any thread.
void post_to_main_thread(std::function<void()> task);

// Runs `task` on the main thread once the loop is idle, never at once: for work that
// must wait until the current signal handler has returned.
void run_when_idle(std::function<void()> task);

}  // namespace velmo::host
