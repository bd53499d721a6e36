/*
 * Drives waitForDeployment, and follow with detaching, through scripted deployment states and
 * compares the printed text, the returned status and the number of fetches. A test passes the
 * first state directly and a FetchDeployment callable for later ones, so no server is involved.
 * The fixture supplies captured outputs, a poll interval of one millisecond and the context that
 * the cancellation tests cancel. Fetch counts matter as much as the text, since they show when a
 * wait polled, retried or ended.
 */
#include "cli/follow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

api::Event event(int64_t unixSeconds, std::string message) {
  api::Event e;
  e.time.unixSeconds = unixSeconds;
  e.message = std::move(message);
  return e;
}

// The id must stay the one that ScriptedFetch::fn expects, and it also appears in the error texts
// compared below.
api::Deployment deployment(std::string state, std::vector<api::Event> events,
                           std::string message = "") {
  api::Deployment d;
  d.id = "d-1";
  d.app = "web";
  d.release = 4;
  d.state = std::move(state);
  d.message = std::move(message);
  d.events = api::List<api::Event>(std::move(events));
  return d;
}

// Answers the polls from a script; a missing answer is a transport error.
struct ScriptedFetch {
  std::deque<Result<api::Deployment>> answers;
  int calls = 0;

  // The callable keeps a pointer to this object, so the ScriptedFetch must outlive the wait that
  // uses it.
  FetchDeployment fn() {
    return [this](sys::Context&, const std::string& id) -> Result<api::Deployment> {
      ++calls;
      // A fatal ASSERT would not compile here, because it returns void from a lambda that returns
      // a Result.
      EXPECT_EQ(id, "d-1");
      if (answers.empty())
        return fail(Error::plain("calling GET /v1/apps/web/deployments/d-1: refused"));
      Result<api::Deployment> next = std::move(answers.front());
      answers.pop_front();
      return next;
    };
  }
};

class FollowTest : public ::testing::Test {
 protected:
  // Env holds plain pointers to the outputs, which are members of the same fixture and so live as
  // long as env.
  void SetUp() override {
    env.Stdout = &out;
    env.Stderr = &err;
    env.PollInterval = std::chrono::milliseconds(1);
  }
  sys::StringOutput out, err;
  Env env;
  sys::Context ctx;
};

// A state that is already final skips polling, but the events that came with it are still printed.
TEST_F(FollowTest, FinishedDeploymentNeedsNoFetch) {
  ScriptedFetch fetch;
  auto st = waitForDeployment(env, ctx, "web", deployment("succeeded", {event(0, "started")}),
                              fetch.fn());
  EXPECT_TRUE(st);
  EXPECT_EQ(fetch.calls, 0);
  EXPECT_NE(out.str().find("  started\n"), std::string::npos);
}

// The starting state prints "one", the first poll adds "two", the second adds nothing and the
// third adds "three", which makes three calls.
TEST_F(FollowTest, EventsOverSeveralPollsArePrintedOnceInOrder) {
  ScriptedFetch fetch;
  auto e1 = event(0, "one"), e2 = event(1, "two"), e3 = event(2, "three");
  fetch.answers.push_back(deployment("running", {e1, e2}));
  fetch.answers.push_back(deployment("running", {e1}));  // fewer than printed: nothing new
  fetch.answers.push_back(deployment("succeeded", {e1, e2, e3}));
  ASSERT_TRUE(waitForDeployment(env, ctx, "web", deployment("running", {e1}), fetch.fn()));
  std::string text = out.str();
  std::vector<std::string> messages;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    messages.push_back(line.substr(10));
  // Each line lost its first ten characters, which end in the two spaces before the message. A
  // shorter line would make substr throw and so fail the test.
  EXPECT_EQ(messages, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(fetch.calls, 3);
}

// Shows only what was flushed, as a pipe does with buffered output.
class PipeOutput final : public sys::Output {
 public:
  std::string written;
  std::string flushed;

  void write(std::string_view text) override { written += text; }
  // Copies all that was written so far, so text that is written but not flushed stays invisible in
  // `flushed`.
  void flush() override { flushed = written; }
};

// Someone reading the output from a pipe sees each event while the wait for
// the next state still goes on.
TEST_F(FollowTest, EachEventIsReadableBeforeTheNextPoll) {
  PipeOutput pipe;
  env.Stdout = &pipe;
  auto e1 = event(0, "pulling"), e2 = event(1, "starting");
  std::vector<std::string> shownAtPoll;
  FetchDeployment fetch = [&](sys::Context&, const std::string&) -> Result<api::Deployment> {
    // Taken before this poll answers: entry 0 holds what the starting state printed, entry 1 what
    // the first poll's answer added.
    shownAtPoll.push_back(pipe.flushed);
    // The size is already 1 during the first call, so that one answers "running" and the second
    // ends the wait.
    return deployment(shownAtPoll.size() == 1 ? "running" : "succeeded", {e1, e2});
  };
  ASSERT_TRUE(waitForDeployment(env, ctx, "web", deployment("running", {e1}), fetch));
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(shownAtPoll.size(), 2u);
  EXPECT_TRUE(endsWith(shownAtPoll[0], "  pulling\n")) << shownAtPoll[0];
  EXPECT_TRUE(endsWith(shownAtPoll[1], "  starting\n")) << shownAtPoll[1];
}

// An empty message selects the fallback wording, so the error text does not end after the colon.
TEST_F(FollowTest, FailedDeploymentCarriesItsReason) {
  struct Case {
    std::string message;
    std::string want;
  };
  for (const Case& c : {Case{"image pull failed", "deployment d-1 failed: image pull failed"},
                        Case{"", "deployment d-1 failed: no reason was given"}}) {
    ScriptedFetch fetch;
    auto st = waitForDeployment(env, ctx, "web", deployment("failed", {}, c.message), fetch.fn());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), c.want);
  }
}

// Four failures are one short of the limit. The fifth call succeeds, and the retries before it
// print nothing.
TEST_F(FollowTest, FourFailedPollsThenAGoodOneKeepWaiting) {
  ScriptedFetch fetch;
  for (int i = 0; i < 4; ++i)
    fetch.answers.push_back(fail(Error::plain("calling GET x: refused")));
  fetch.answers.push_back(deployment("succeeded", {}));
  EXPECT_TRUE(waitForDeployment(env, ctx, "web", deployment("running", {}), fetch.fn()));
  EXPECT_EQ(fetch.calls, 5);
  EXPECT_EQ(out.str(), "");
}

// One failure, one good answer and five failures make seven calls. Without the reset, the fifth
// failure overall would come at call six and the error would end in "again".
TEST_F(FollowTest, FiveFailedPollsInARowGiveUp) {
  ScriptedFetch fetch;
  fetch.answers.push_back(fail(Error::plain("first")));
  fetch.answers.push_back(deployment("running", {}));  // resets the count
  for (int i = 0; i < 4; ++i)
    fetch.answers.push_back(fail(Error::plain("again")));
  fetch.answers.push_back(fail(Error::plain("last error")));
  auto st = waitForDeployment(env, ctx, "web", deployment("running", {}), fetch.fn());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "could not get the state of deployment d-1: last error");
  EXPECT_EQ(fetch.calls, 7);
  EXPECT_EQ(out.str(),
            "The deployment may still be running. Check it with 'quarn status -a web'.\n");
}

TEST_F(FollowTest, CancellingDuringThePauseStopsWaitingAtOnce) {
  // With an hour between polls, the wait can end in time only if the cancellation interrupts the
  // pause itself.
  env.PollInterval = std::chrono::hours(1);
  ScriptedFetch fetch;
  std::thread interrupt([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ctx.cancel();
  });
  auto started = std::chrono::steady_clock::now();
  auto st = waitForDeployment(env, ctx, "web", deployment("running", {}), fetch.fn());
  // Joined before the fatal assertion, since returning from the test with a joinable thread would
  // call std::terminate.
  interrupt.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "stopped waiting for the deployment");
  // No call at all shows that the pause comes before the first fetch.
  EXPECT_EQ(fetch.calls, 0);
  EXPECT_EQ(out.str(),
            "Stopped waiting. The deployment keeps running. Follow it with 'quarn status -a "
            "web'.\n");
}

// The canceled error arrives wrapped in call details, yet it ends the wait at the first fetch
// instead of counting as a failed poll.
TEST_F(FollowTest, CancellationDuringAFetchStopsWaiting) {
  FetchDeployment fetch = [this](sys::Context& c, const std::string&) -> Result<api::Deployment> {
    c.cancel();
    return fail(Error::canceled().wrap("calling GET /v1/apps/web/deployments/d-1"));
  };
  auto st = waitForDeployment(env, ctx, "web", deployment("running", {}), fetch);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "stopped waiting for the deployment");
  EXPECT_TRUE(ctx.canceled());
}

TEST_F(FollowTest, ZeroPollIntervalCountsAsOneSecond) {
  env.PollInterval = std::chrono::nanoseconds::zero();
  ScriptedFetch fetch;
  fetch.answers.push_back(deployment("succeeded", {}));
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitForDeployment(env, ctx, "web", deployment("running", {}), fetch.fn()));
  // Only a lower bound is checked, with 100 ms of slack below the second, so a slow machine cannot
  // fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
}

// Succeeds although the deployment is still running. The heading passed in gets the deployment id
// appended.
TEST_F(FollowTest, DetachPrintsTheStartAndHintLinesWithoutFetching) {
  AppFlags flags;
  flags.detach = true;
  client::Client api = client::New("http://127.0.0.1:1", "t");
  auto st = follow(env, ctx, api, flags, "web", "Restarting web on release v4",
                   deployment("running", {}));
  EXPECT_TRUE(st);
  EXPECT_EQ(out.str(),
            "Restarting web on release v4 (deployment d-1)\n"
            "Not waiting. Follow it with 'quarn status -a web'.\n");
}

}  // namespace
}  // namespace quarn::cli
