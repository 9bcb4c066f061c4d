// The process's first thread: the only thread the window runtime may run on, and the
// thread every group answer and window call is brought back to. One implementation per
// system (platform/<system>/main_thread.cpp). Each task runs guarded: an exception in it
// ends the process with code 101 (framework/fatal.hpp).
#pragma once

#include <functional>

namespace velmo::host {

// True on the thread the process started with.
bool on_process_first_thread() noexcept;

// Runs `task` on the main thread's event loop, in the order posted; it may run at once
// when called there while the loop runs. Callable from any thread; no task is dropped.
void post_to_main_thread(std::function<void()> task);

// Runs `task` on the main thread from its event loop, never at once: for work that must
// wait until the current event has been handled.
void run_when_idle(std::function<void()> task);

}  // namespace velmo::host
