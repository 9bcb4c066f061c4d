// Main-thread identity and hand-over through a message-only window.
#include "platform/windows/main_thread.hpp"

#include <windows.h>

#include <atomic>
#include <memory>

#include "platform/windows/wide_text.hpp"

namespace velmo::host {
namespace {

using Task = std::function<void()>;

constexpr UINT run_task_message = WM_APP + 1;
constexpr const wchar_t* queue_class = L"VelmoMainThreadQueue";

// Static initialisation runs on the process's first thread, before main.
const DWORD first_thread = GetCurrentThreadId();
std::atomic<HWND> queue_window{nullptr};

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_task_message) {
    std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
    (*task)();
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
  return Status::success();
}

void post_to_main_thread(Task task) {
  HWND window = queue_window.load();
  if (!window) return;
  auto* posted = new Task(std::move(task));
  // Once the loop has ended nothing reads the queue; the task is dropped with it.
  if (!PostMessageW(window, run_task_message, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

}  // namespace velmo::host
