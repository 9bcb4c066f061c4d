// Main-thread identity and hand-over through the default GLib main context.
#include "framework/main_thread.hpp"

#include <glib.h>
#include <unistd.h>

#include "framework/fatal.hpp"

namespace velmo::host {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  guard_main_thread(*static_cast<Task*>(data));
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

bool on_process_first_thread() noexcept { return gettid() == getpid(); }

void post_to_main_thread(Task task) {
  if (on_process_first_thread()) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), delete_task);
    return;
  }
  // From another thread the task always waits for the loop: GLib's invoke would run it on
  // the calling thread whenever no loop holds the context, before the loop starts and
  // after it ended.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, new Task(std::move(task)), delete_task);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void run_when_idle(Task task) { g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_task, new Task(std::move(task)), delete_task); }

}  // namespace velmo::host
