/*
 * Checks Worker::run, which returns true once the call has run on a thread other than the
 * caller's, and false when the context is cancelled first. BlockedCall stops a call at a known
 * point, so a test can cancel it after it has begun and see that run returned while it still
 * waits. A worker left with such a call takes no more calls, and destroying it does not wait.
 */
#include "sys/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;

// A call that blocks until the test lets it go, and tells when it started
// and when it has finished.
struct BlockedCall {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;

  // The returned function holds only `this`, so the BlockedCall must outlive it. It can run only
  // once, as a promise accepts one value.
  std::function<void()> call() {
    return [this] {
      started.set_value();
      // The limit lets the call end even if a test stops before the release.
      released.wait_for(10s);
      finished.set_value();
    };
  }
};

TEST(WorkerTest, RunsCallsOneAfterAnotherOnItsOwnThread) {
  Worker worker;
  Context ctx;
  std::thread::id caller = std::this_thread::get_id(), ranOn;
  int value = 0;
  EXPECT_TRUE(worker.run(ctx, [&] {
    ranOn = std::this_thread::get_id();
    value = 1;
  }));
  EXPECT_EQ(value, 1);
  EXPECT_NE(ranOn, caller);
  EXPECT_TRUE(worker.run(ctx, [&] { value += 41; }));
  EXPECT_EQ(value, 42);
}

TEST(WorkerTest, CancellingLeavesABlockedCallToTheWorker) {
  auto blocked = std::make_shared<BlockedCall>();
  auto finished = blocked->finished.get_future();
  Worker worker;
  Context ctx;
  std::thread canceller([&] {
    // Cancelling before the start would test a refused call instead of an abandoned one.
    blocked->started.get_future().wait();
    ctx.cancel();
  });
  EXPECT_FALSE(worker.run(ctx, blocked->call()));
  canceller.join();
  // The caller is back while the call still waits.
  EXPECT_EQ(finished.wait_for(0s), std::future_status::timeout);
  blocked->release.set_value();
  EXPECT_EQ(finished.wait_for(10s), std::future_status::ready);
}

TEST(WorkerTest, AnAbandonedWorkerRunsNothingMoreEvenWithAFreshContext) {
  auto blocked = std::make_shared<BlockedCall>();
  auto finished = blocked->finished.get_future();
  Worker worker;
  Context first;
  std::thread canceller([&] {
    blocked->started.get_future().wait();
    first.cancel();
  });
  EXPECT_FALSE(worker.run(first, blocked->call()));
  canceller.join();
  Context second;
  bool ran = false;
  // The second context is not cancelled, so the refusal comes from the state of the worker.
  EXPECT_FALSE(worker.run(second, [&] { ran = true; }));
  blocked->release.set_value();
  EXPECT_EQ(finished.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(ran);
}

TEST(WorkerTest, AnAlreadyCancelledContextRunsNothing) {
  Worker worker;
  Context ctx;
  ctx.cancel();
  bool ran = false;
  EXPECT_FALSE(worker.run(ctx, [&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(WorkerTest, DestroyingTheWorkerDoesNotWaitForItsCall) {
  auto blocked = std::make_shared<BlockedCall>();
  auto finished = blocked->finished.get_future();
  Context ctx;
  {
    Worker worker;
    std::thread canceller([&] {
      blocked->started.get_future().wait();
      ctx.cancel();
    });
    // The lambda holds its own shared pointer, as the call outlives the worker.
    EXPECT_FALSE(worker.run(ctx, [blocked] { blocked->call()(); }));
    canceller.join();
  }
  EXPECT_EQ(finished.wait_for(0s), std::future_status::timeout);
  blocked->release.set_value();
  EXPECT_EQ(finished.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace quarn::sys
