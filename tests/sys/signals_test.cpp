#include "sys/signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <sstream>

#include "sys/exec.h"

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;

std::atomic<int> earlierHandlerCalls{0};
void earlierHandler(int) {
  ++earlierHandlerCalls;
}

TEST(InterruptGuardTest, FirstInterruptCancelsAndLaterOnesAreSwallowed) {
  Context ctx;
  InterruptGuard guard(ctx);
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_TRUE(ctx.waitFor(5s));
  // Still alive after more interrupts: they change nothing.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(ctx.canceled());
}

TEST(InterruptGuardTest, NoInterruptNoCancel) {
  Context ctx;
  {
    InterruptGuard guard(ctx);
    EXPECT_FALSE(ctx.waitFor(50ms));
  }
  EXPECT_FALSE(ctx.canceled());
}

TEST(InterruptGuardTest, RestoresThePreviousHandlers) {
  struct sigaction mine {
  }, before{};
  mine.sa_handler = earlierHandler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &before);
  {
    Context ctx;
    InterruptGuard guard(ctx);
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, earlierHandler);
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, earlierHandler);
  struct sigaction pipeAfter {};
  sigaction(SIGPIPE, nullptr, &pipeAfter);
  EXPECT_EQ(pipeAfter.sa_handler, SIG_DFL);

  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_EQ(earlierHandlerCalls.load(), 1);
  sigaction(SIGINT, &before, nullptr);
}

TEST(InterruptGuardTest, WritingToAClosedPipeIsAnErrorNotDeath) {
  Context ctx;
  InterruptGuard guard(ctx);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  errno = 0;
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
}

// A child must be stoppable by the signals that the guard catches or
// ignores, even when started from a thread that blocks them.
TEST(InterruptGuardTest, ChildrenGetDefaultSignalHandling) {
  Context ctx;
  InterruptGuard guard(ctx);
  struct Case {
    const char* script;
    const char* want;
  };
  const Case cases[] = {
      {"kill -INT $$; sleep 5", "signal: interrupt"},
      {"kill -PIPE $$; sleep 5", "signal: broken pipe"},
  };
  for (const auto& c : cases) {
    auto result = std::async(std::launch::async, [&] {
      sigset_t block;
      sigemptyset(&block);
      sigaddset(&block, SIGINT);
      sigaddset(&block, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &block, nullptr);
      Context own;
      std::ostringstream out;
      return runProcess(own, "", "sh", {"-c", c.script}, nullptr, &out, &out);
    });
    ASSERT_EQ(result.wait_for(4s), std::future_status::ready) << c.script;
    Status st = result.get();
    ASSERT_FALSE(st.has_value()) << c.script;
    EXPECT_EQ(st.error().text(), c.want);
  }
  EXPECT_FALSE(ctx.canceled());
}

TEST(InterruptGuardTest, NotStartedFromExplorerHere) {
  EXPECT_FALSE(startedFromExplorer());
}

}  // namespace
}  // namespace quarn::sys
