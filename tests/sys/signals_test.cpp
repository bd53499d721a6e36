#include "sys/signals.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "e2e/temp_dir.h"
#include "sys/exec.h"
#include "sys/http.h"
#include "sys/streams.h"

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

// Until something waits on the context no thread watches for interrupts;
// canceled() then sees an interrupt by itself, and the context keeps it.
TEST(InterruptGuardTest, InterruptBeforeAnyWaitIsKept) {
  Context ctx;
  {
    InterruptGuard guard(ctx);
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(ctx.canceled());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ctx.waitFor(30s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    int runs = 0;
    CancelCallback callback(ctx, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
  }
  EXPECT_TRUE(ctx.canceled());
}

TEST(InterruptGuardTest, InterruptBeforeTheGuardEndsCancelsEvenIfNobodyAsked) {
  Context ctx;
  {
    InterruptGuard guard(ctx);
    ASSERT_EQ(raise(SIGINT), 0);
  }
  EXPECT_TRUE(ctx.canceled());
}

int threadCount() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Starting a thread costs more than a short command: only what may block on
// the context starts the watcher.
TEST(InterruptGuardTest, WatcherThreadStartsOnlyWhenSomethingWaits) {
  struct Case {
    const char* name;
    std::function<void(Context&)> use;
    bool startsThread;
  };
  const Case cases[] = {
      {"canceled", [](Context& ctx) { EXPECT_FALSE(ctx.canceled()); }, false},
      {"zero wait", [](Context& ctx) { EXPECT_FALSE(ctx.waitFor(0s)); }, false},
      {"wait", [](Context& ctx) { EXPECT_FALSE(ctx.waitFor(1ms)); }, true},
      {"callback", [](Context& ctx) { ctx.removeCallback(ctx.onCancel([] {})); }, true},
      {"interruptible callback",
       [](Context& ctx) { ctx.removeCallback(ctx.onCancel([] {}, Context::Wait::kInterruptible)); },
       false},
  };
  for (const auto& c : cases) {
    int before = threadCount();
    {
      Context ctx;
      InterruptGuard guard(ctx);
      c.use(ctx);
      EXPECT_EQ(threadCount(), before + (c.startsThread ? 1 : 0)) << c.name;
    }
    EXPECT_EQ(threadCount(), before) << c.name;
  }
}

// Callbacks must run on an interrupt while the command is blocked, with
// nobody asking canceled(); that includes callbacks added before the guard.
TEST(InterruptGuardTest, InterruptRunsCallbacksOfABlockedCommand) {
  for (bool addedBeforeGuard : {false, true}) {
    Context ctx;
    std::promise<void> ran;
    std::optional<CancelCallback> callback;
    if (addedBeforeGuard) callback.emplace(ctx, [&] { ran.set_value(); });
    InterruptGuard guard(ctx);
    if (!addedBeforeGuard) callback.emplace(ctx, [&] { ran.set_value(); });
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready) << addedBeforeGuard;
    callback.reset();
  }
}

// A request waits in poll(2), which the interrupt ends by itself: no thread
// has to watch for it, and the request still ends as cancelled.
TEST(InterruptGuardTest, InterruptEndsARequestWithoutAWatcherThread) {
  httplib::Server server;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server.Get("/hang", [&](const httplib::Request&, httplib::Response& res) {
    released.wait_for(10s);
    res.set_content("late", "text/plain");
  });
  server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running())
    std::this_thread::sleep_for(1ms);

  // One answered request first: the server's threads are all up by then.
  HttpRequest req;
  req.method = "GET";
  req.url = "http://127.0.0.1:" + std::to_string(port) + "/ok";
  {
    Context warm;
    auto ok = defaultTransport()->roundTrip(warm, req);
    ASSERT_TRUE(ok.has_value()) << ok.error().text();
  }

  Context ctx;
  InterruptGuard guard(ctx);
  std::promise<void> requesting;
  std::atomic<int> threadsDuring{0};
  std::thread interrupter([&] {
    requesting.get_future().wait();
    std::this_thread::sleep_for(300ms);
    threadsDuring = threadCount();
    kill(getpid(), SIGINT);
  });
  const int threadsBefore = threadCount();
  requesting.set_value();
  req.url = "http://127.0.0.1:" + std::to_string(port) + "/hang";
  auto start = std::chrono::steady_clock::now();
  auto res = defaultTransport()->roundTrip(ctx, req);
  auto took = std::chrono::steady_clock::now() - start - 300ms;
  interrupter.join();
  release.set_value();
  server.stop();
  serving.join();

  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().isCanceled()) << res.error().text();
  EXPECT_EQ(threadsDuring.load(), threadsBefore);
  EXPECT_LT(took, 1s);
}

TEST(InterruptGuardTest, InterruptCancelsARunningChild) {
  testing::TempDir dir;
  const std::string started = dir.file("started");
  Context ctx;
  InterruptGuard guard(ctx);
  auto result = std::async(std::launch::async, [&] {
    StringOutput out;
    return runProcess(ctx, "", "sh", {"-c", "touch \"$0\"; exec sleep 30", started}, nullptr, &out,
                      &out);
  });
  // The interrupt comes once the child runs.
  for (int i = 0; i < 2000 && !std::filesystem::exists(started); ++i)
    std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(std::filesystem::exists(started)) << "the child never started";
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  Status st = result.get();
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().isCanceled()) << st.error().text();
}

// An interrupt belongs to the guard that saw it, whether or not its thread
// had started.
TEST(InterruptGuardTest, EarlierInterruptsDoNotReachALaterGuard) {
  for (bool earlierWaited : {false, true}) {
    {
      Context earlier;
      InterruptGuard guard(earlier);
      if (earlierWaited) {
        EXPECT_FALSE(earlier.waitFor(1ms));
      }
      for (int i = 0; i < 3; ++i)
        ASSERT_EQ(raise(SIGINT), 0);
      EXPECT_TRUE(earlier.waitFor(5s));
    }
    Context later;
    InterruptGuard guard(later);
    EXPECT_FALSE(later.canceled()) << earlierWaited;
    EXPECT_FALSE(later.waitFor(50ms)) << earlierWaited;
  }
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
      StringOutput out;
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
