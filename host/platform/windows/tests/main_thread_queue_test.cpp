// The main thread's queue on Windows: every task runs, in the order posted, however many
// wait at once and whether or not the loop was ready when they were posted.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "platform/windows/main_thread.hpp"

namespace velmo::host {
namespace {

// Runs the thread's messages until `done` holds or a minute has passed.
bool pump_until(const std::function<bool()>& done) {
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (!done() && GetTickCount64() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  return done();
}

// The suite runs in a process of its own: the test finds no queue yet.
TEST(MainThreadQueue, KeepsEveryTaskInOrderBeforeAndAfterTheLoopIsReady) {
  std::vector<int> ran;
  post_to_main_thread([&ran] { ran.push_back(-1); });
  ASSERT_TRUE(open_main_thread_queue().ok());

  // More than a thread's queue holds of posted messages, from another thread, while the
  // main thread reads none.
  constexpr int count = 25000;
  std::thread([&ran] {
    for (int i = 0; i < count; ++i) post_to_main_thread([&ran, i] { ran.push_back(i); });
  }).join();
  ASSERT_TRUE(pump_until([&] { return ran.size() == count + 1; })) << ran.size() << " of " << count + 1 << " ran";
  EXPECT_EQ(ran.front(), -1);
  for (int i = 0; i < count; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i) + 1], i);
}

}  // namespace
}  // namespace velmo::host
