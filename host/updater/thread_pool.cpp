// Fixed-size worker pool with one shared queue.
#include "updater/thread_pool.hpp"

#include <pthread.h>

namespace velmo::updater {

ThreadPool::ThreadPool(std::size_t workers, std::string name) : name_(std::move(name)) {
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

ThreadPool::~ThreadPool() {
  drop_queued();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ThreadPool::drop_queued() {
  // Ends after the lock: what a job holds ends with it (an unanswered call is rejected).
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(queue_);
}

void ThreadPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void ThreadPool::worker_loop() {
  pthread_setname_np(pthread_self(), name_.c_str());
  while (true) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace velmo::updater
