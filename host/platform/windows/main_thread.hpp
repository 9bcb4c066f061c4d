// The main thread's queue on Windows (framework/main_thread.hpp): tasks wait in a
// guarded queue of the host's own, and one wake message to a message-only window tells
// the loop that the queue is no longer empty. A thread's posted messages are limited
// (10,000 by default), so a message per task could be refused and the task lost.
#pragma once

#include "core/result.hpp"
#include "framework/main_thread.hpp"

namespace velmo::host {

// Creates the wake window on the calling (first) thread; once, before the loop runs.
// Tasks posted earlier wait and run once the loop does.
Status open_main_thread_queue();

// Runs the tasks waiting now, in order. The loop calls it after each message, so that
// tasks whose wake message the system refused still run.
void run_main_thread_tasks();

}  // namespace velmo::host
