// A small pool of worker threads for the updater's blocking requests. Results go
// back to the thread that owns the page through a poster the host provides (the
// desktop host binds it to the GTK main context).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmo::updater {

// Runs `task` later on the main thread. Must be callable from any thread.
using PostToMain = std::function<void(std::function<void()> task)>;

class ThreadPool {
 public:
  // Each worker carries `name` (at most 15 bytes), so that a fatal report names it.
  ThreadPool(std::size_t workers, std::string name);
  // Drops the work still queued, then waits for the work running: an owner that ends
  // cancels that first, so that the program is not held up by requests nobody awaits.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void submit(std::function<void()> work);
  // Work queued so far never starts; work running goes on.
  void drop_queued();

  // Runs `work` on a worker and hands its result to `done` on the main thread.
  template <class Work, class Done>
  void run_then_post(const PostToMain& post, Work work, Done done) {
    submit([post, work = std::move(work), done = std::move(done)]() mutable {
      auto result = std::make_shared<decltype(work())>(work());
      post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
  }

 private:
  void worker_loop();

  const std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace velmo::updater
