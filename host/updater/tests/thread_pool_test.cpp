// The worker pool: work runs off the posting thread on workers that carry the pool's
// name, every result comes back through the host's poster, and as the pool ends, work
// still queued never starts.
#include "updater/thread_pool.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <future>

#include "core/result.hpp"
#include "main_queue.hpp"

namespace velmo::updater {
namespace {

TEST(ThreadPool, RunsWorkOnWorkersAndPostsResultsToMain) {
  testing::MainQueue main;
  const auto main_thread = std::this_thread::get_id();
  std::vector<std::string> delivered;
  std::atomic<int> on_main_thread{0};
  {
    ThreadPool pool(2, "pool-worker");
    for (int i = 0; i < 20; ++i) {
      pool.run_then_post(
          main.poster(),
          [i, main_thread]() -> host::Result<std::thread::id> {
            if (i % 5 == 0) return host::fail("task " + std::to_string(i) + " failed");
            return std::this_thread::get_id();
          },
          [&, main_thread](host::Result<std::thread::id> result) {
            if (std::this_thread::get_id() == main_thread) ++on_main_thread;
            delivered.push_back(result.ok() ? (result.value() == main_thread ? "ran on main" : "ok") : result.error());
          });
    }
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(main.run_one());
  }
  EXPECT_EQ(on_main_thread.load(), 20);
  EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "ok"), 16);
  EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "task 5 failed"), 1);
}

TEST(ThreadPool, WorkersCarryThePoolsName) {
  testing::MainQueue main;
  std::string name;
  ThreadPool pool(1, "pool-worker");
  pool.run_then_post(
      main.poster(),
      [] {
        char seen[16] = {};
        pthread_getname_np(pthread_self(), seen, sizeof seen);
        return std::string(seen);
      },
      [&](std::string seen) { name = std::move(seen); });
  ASSERT_TRUE(main.run_one());
  EXPECT_EQ(name, "pool-worker");
}

// As its owner ends: work still queued never starts, and the work running is awaited.
TEST(ThreadPool, DestructionDropsQueuedWorkAndWaitsForTheRunning) {
  std::promise<void> running;
  std::promise<void> dropped;
  std::future<void> dropped_seen = dropped.get_future();
  std::future_status while_running = std::future_status::deferred;
  bool queued_ran = false;
  {
    ThreadPool pool(1, "pool-worker");
    pool.submit([&] {
      running.set_value();
      while_running = dropped_seen.wait_for(std::chrono::seconds(30));
    });
    // Set when the queued job goes without running: its only owner is the queue.
    std::shared_ptr<void> on_drop(nullptr, [&](void*) { dropped.set_value(); });
    pool.submit([&, on_drop] { queued_ran = true; });
    on_drop.reset();
    running.get_future().wait();
  }
  EXPECT_FALSE(queued_ran);
  EXPECT_EQ(while_running, std::future_status::ready) << "dropped while the first job still ran, which was awaited";
}

}  // namespace
}  // namespace velmo::updater
