// The worker pool: work runs off the posting thread and every result comes back
// through the host's poster.
#include "updater/thread_pool.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>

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

TEST(ThreadPool, FinishesQueuedWorkBeforeItIsDestroyed) {
  std::atomic<int> done{0};
  {
    ThreadPool pool(1, "pool-worker");
    for (int i = 0; i < 50; ++i) pool.submit([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 50);
}

}  // namespace
}  // namespace velmo::updater
