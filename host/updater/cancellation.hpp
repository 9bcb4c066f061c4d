// A download's cancel signal. Any thread may cancel; the transport polls it between
// pieces, and while it sits in a call that cannot be polled (a blocked read) it keeps
// an abort registered, which cancelling runs on the cancelling thread.
#pragma once

#include <functional>
#include <mutex>

namespace velmo::updater {

class Cancellation {
 public:
  Cancellation() = default;
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  void cancel() {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    if (abort_) abort_();
  }

  bool cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

  // Keeps `abort` registered while it lives; `abort` runs at once when already
  // cancelled. Once the guard has ended, no abort runs any more, and one that was
  // running has finished.
  class Guard {
   public:
    ~Guard() {
      std::lock_guard lock(owner_.mutex_);
      owner_.abort_ = nullptr;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    friend class Cancellation;
    explicit Guard(Cancellation& owner) : owner_(owner) {}
    Cancellation& owner_;
  };

  [[nodiscard]] Guard on_cancel(std::function<void()> abort) {
    std::lock_guard lock(mutex_);
    abort_ = std::move(abort);
    if (cancelled_) abort_();
    return Guard(*this);
  }

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> abort_;
};

}  // namespace velmo::updater
