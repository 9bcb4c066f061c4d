// Main-thread identity and the hand-over queue with its wake window.
#include "platform/windows/main_thread.hpp"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "framework/fatal.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmo::host {
namespace {

using Task = std::function<void()>;

constexpr UINT wake_message = WM_APP + 1;
constexpr const wchar_t* queue_class = L"VelmoMainThreadQueue";

// Static initialisation runs on the process's first thread, before main.
const DWORD first_thread = GetCurrentThreadId();
std::atomic<HWND> queue_window{nullptr};

struct TaskQueue {
  std::mutex mutex;
  std::deque<Task> tasks;
  bool wake_posted = false;
};

// Never destroyed: other threads may still post while the process ends.
TaskQueue& task_queue() {
  static auto* queue = new TaskQueue;
  return *queue;
}

// With the queue's lock held.
void wake_loop(TaskQueue& queue) {
  if (queue.wake_posted || queue.tasks.empty()) return;
  HWND window = queue_window.load();
  // When the post is refused, the next task posted or the loop's next message tries again.
  queue.wake_posted = window && PostMessageW(window, wake_message, 0, 0);
}

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == wake_message) {
    run_main_thread_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool on_process_first_thread() noexcept { return GetCurrentThreadId() == first_thread; }

Status open_main_thread_queue() {
  if (queue_window.load()) return Status::success();
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = queue_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = queue_class;
  if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return fail("the main thread's queue could not be made: " + system_error_text(GetLastError()));
  }
  HWND window = CreateWindowExW(0, queue_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  if (!window) return fail("the main thread's queue could not be made: " + system_error_text(GetLastError()));
  queue_window.store(window);
  TaskQueue& queue = task_queue();
  std::lock_guard lock(queue.mutex);
  wake_loop(queue);
  return Status::success();
}

void post_to_main_thread(Task task) {
  TaskQueue& queue = task_queue();
  std::lock_guard lock(queue.mutex);
  queue.tasks.push_back(std::move(task));
  wake_loop(queue);
}

// Always through the queue, so never at once.
void run_when_idle(Task task) { post_to_main_thread(std::move(task)); }

void run_main_thread_tasks() {
  TaskQueue& queue = task_queue();
  std::size_t waiting = 0;
  {
    std::lock_guard lock(queue.mutex);
    waiting = queue.tasks.size();
    queue.wake_posted = false;
  }
  // Only the tasks waiting now, so that tasks posting tasks cannot starve the window's
  // messages; one at a time, so that a modal loop inside a task keeps the order.
  for (; waiting > 0; --waiting) {
    Task task;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.tasks.empty()) return;
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
    }
    guard_main_thread(task);
  }
}

}  // namespace velmo::host
