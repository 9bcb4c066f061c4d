// The process's first thread on Windows: the only thread the window runtime may run on,
// and the thread every group answer and window call is brought back to, through a
// message-only window of its own.
#pragma once

#include <functional>

#include "core/result.hpp"

namespace velmo::host {

// True on the thread the process started with.
bool on_process_first_thread() noexcept;

// Creates the hand-over window on the calling (first) thread; once, before the loop runs.
Status open_main_thread_queue();

// Runs `task` on the main thread from its message loop. Callable from any thread; a
// task posted before the queue exists or after the loop has ended is dropped.
void post_to_main_thread(std::function<void()> task);

}  // namespace velmo::host
