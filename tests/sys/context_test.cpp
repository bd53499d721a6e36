/*
 * Checks cancellation through Context: how waits end, and when callbacks run, on which thread and
 * how often. waitFor returns true when the context is cancelled and false when the time runs out.
 * Timing bounds are wide apart so that a slow machine does not fail the tests.
 */
#include "sys/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ContextTest, CancelFromAnotherThreadEndsWaitAtOnce) {
  Context ctx;
  auto start = Clock::now();
  std::thread canceler([&] {
    std::this_thread::sleep_for(50ms);
    ctx.cancel();
  });
  // The limit of 30s is far above the 5s allowed below, so passing shows that the cancel after
  // 50ms ended the wait, not the timeout.
  EXPECT_TRUE(ctx.waitFor(30s));
  auto waited = Clock::now() - start;
  canceler.join();
  EXPECT_TRUE(ctx.canceled());
  EXPECT_LT(waited, 5s);
}

TEST(ContextTest, WaitWithoutCancelSleepsTheWholeTime) {
  Context ctx;
  auto start = Clock::now();
  EXPECT_FALSE(ctx.waitFor(60ms));
  EXPECT_GE(Clock::now() - start, 60ms);
  EXPECT_FALSE(ctx.canceled());
}

TEST(ContextTest, WaitOnCancelledContextReturnsAtOnce) {
  Context ctx;
  ctx.cancel();
  auto start = Clock::now();
  // Adding the largest duration to the current time would overflow a deadline; the cancelled state
  // has to decide first.
  EXPECT_TRUE(ctx.waitFor(std::chrono::nanoseconds::max()));
  // A zero wait still reports the cancellation, so it works as a poll.
  EXPECT_TRUE(ctx.waitFor(0s));
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST(ContextTest, NonPositiveOrHugeWaitsAreSafe) {
  Context ctx;
  EXPECT_FALSE(ctx.waitFor(-5s));
  EXPECT_FALSE(ctx.waitFor(0s));
  std::thread canceler([&] {
    std::this_thread::sleep_for(20ms);
    ctx.cancel();
  });
  // Not cancelled yet at the start: a deadline that wrapped into the past would return false at
  // once.
  EXPECT_TRUE(ctx.waitFor(std::chrono::nanoseconds::max()));
  canceler.join();
}

TEST(ContextTest, CallbacksRunOnceOnTheCancellingThread) {
  Context ctx;
  // Needs no lock: both callbacks run one after the other on the cancelling thread, and the vector
  // is read after join().
  std::vector<std::thread::id> ran;
  ctx.onCancel([&] { ran.push_back(std::this_thread::get_id()); });
  ctx.onCancel([&] { ran.push_back(std::this_thread::get_id()); });
  std::thread::id canceler;
  std::thread t([&] {
    canceler = std::this_thread::get_id();
    ctx.cancel();
    ctx.cancel();
  });
  t.join();
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0], canceler);
  EXPECT_EQ(ran[1], canceler);
}

TEST(ContextTest, CallbackAddedAfterCancelRunsAtOnce) {
  Context ctx;
  ctx.cancel();
  int runs = 0;
  // The callback runs inside onCancel, before the id is returned. Removing that id afterwards must
  // be harmless.
  auto id = ctx.onCancel([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  ctx.removeCallback(id);
  ctx.cancel();
  EXPECT_EQ(runs, 1);
}

TEST(ContextTest, RemovedCallbackDoesNotRun) {
  Context ctx;
  // The two callbacks add different amounts, so a wrong total tells which one ran: 1 for the
  // scoped one, 10 for the other.
  int runs = 0;
  {
    CancelCallback cb(ctx, [&] { ++runs; });
  }
  auto id = ctx.onCancel([&] { runs += 10; });
  ctx.removeCallback(id);
  ctx.cancel();
  EXPECT_EQ(runs, 0);
}

TEST(ContextTest, CallbackMayUseTheContextAndRemoveItself) {
  Context ctx;
  Context::CallbackId self = 0;
  bool sawCanceled = false;
  // Calls back into the context while cancel() is running. This would deadlock if cancel() held a
  // non-recursive lock during callbacks, or if removal waited for the very callback that asks for
  // it.
  self = ctx.onCancel([&] {
    sawCanceled = ctx.canceled();
    ctx.removeCallback(self);
    ctx.onCancel([] {});
  });
  ctx.cancel();
  EXPECT_TRUE(sawCanceled);
}

// The guarantee that lets an owner destroy what its callback uses: removal
// waits for a callback that is running on the cancelling thread.
TEST(ContextTest, RemoveWaitsForRunningCallback) {
  Context ctx;
  std::promise<void> entered;
  std::atomic<bool> finished{false};
  auto id = ctx.onCancel([&] {
    entered.set_value();
    std::this_thread::sleep_for(150ms);
    finished = true;
  });
  std::thread canceler([&] { ctx.cancel(); });
  // Removal must start while the callback is running; without this wait it could come first and
  // the callback would never run.
  entered.get_future().wait();
  ctx.removeCallback(id);
  // Set only after the 150ms sleep, so it is true here only if removeCallback waited.
  EXPECT_TRUE(finished);
  canceler.join();
}

TEST(ContextTest, ManyThreadsCancelAtOnceRunsCallbackOnce) {
  Context ctx;
  std::atomic<int> runs{0};
  ctx.onCancel([&] { ++runs; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] { ctx.cancel(); });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace quarn::sys
