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
  // Known dispositions before the guard: a handler of our own for SIGINT,
  // the default for SIGPIPE (which other code in this process may change).
  struct sigaction mine {
  }, dflt{}, beforeInt{}, beforePipe{};
  mine.sa_handler = earlierHandler;
  sigemptyset(&mine.sa_mask);
  dflt.sa_handler = SIG_DFL;
  sigemptyset(&dflt.sa_mask);
  sigaction(SIGINT, &mine, &beforeInt);
  sigaction(SIGPIPE, &dflt, &beforePipe);
  {
    Context ctx;
    InterruptGuard guard(ctx);
    struct sigaction intDuring {
    }, pipeDuring{};
    sigaction(SIGINT, nullptr, &intDuring);
    sigaction(SIGPIPE, nullptr, &pipeDuring);
    EXPECT_NE(intDuring.sa_handler, earlierHandler);
    EXPECT_EQ(pipeDuring.sa_handler, SIG_IGN);
  }
  struct sigaction intAfter {
  }, pipeAfter{};
  sigaction(SIGINT, nullptr, &intAfter);
  sigaction(SIGPIPE, nullptr, &pipeAfter);
  EXPECT_EQ(intAfter.sa_handler, earlierHandler);
  EXPECT_EQ(pipeAfter.sa_handler, SIG_DFL);

  int callsBefore = earlierHandlerCalls.load();
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_EQ(earlierHandlerCalls.load(), callsBefore + 1);
  sigaction(SIGINT, &beforeInt, nullptr);
  sigaction(SIGPIPE, &beforePipe, nullptr);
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
