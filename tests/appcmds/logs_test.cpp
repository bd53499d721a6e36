/*
 * Runs `quarn logs` in-process and checks the request it sends, its exit status and what it writes
 * to both output streams. Answers come from two kinds of source: the local test server, which is
 * given a whole body up front, and custom transports, which control what the reads return. The
 * scripted kind turns on one shared Feed: a test fills in the steps, the response body uses them
 * up while the command runs, and the test looks at the closed flag afterwards. Step hooks run
 * inside the read, so a test can capture the output so far, cancel the context or block at a known
 * point of the stream.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "appcmds/appcmds_fixture.h"
#include "base/text.h"
#include "case_name.h"
#include "client/fake_body.h"
#include "sys/http.h"

namespace quarn::cli {
namespace {

using quarn::testing::AppCmdsTest;
using quarn::testing::CliResult;
using ::testing::StartsWith;

// A log feed whose every read is scripted: each read takes the next step,
// runs its hook, then returns its bytes or its error. After the last step
// the feed ends cleanly.
struct Feed {
  struct Step {
    std::string bytes;
    // When set, the step fails with this error and its bytes are ignored.
    std::optional<Error> error;
    // Runs before the bytes or the error are handed over, so it sees the state the command was in
    // when it asked for more.
    std::function<void()> hook;
  };
  std::vector<Step> steps;
  // Index of the step in use; equal to steps.size() once the script is finished.
  size_t next = 0;
  // Lives here and not in the body, because the command owns the body and a test still needs the
  // answer after the run.
  bool closed = false;
};

class FeedBody : public sys::HttpBody {
 public:
  explicit FeedBody(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}

  Result<size_t> read(char* buf, size_t n) override {
    // A count of 0 means end of stream, also for reads after close().
    if (feed_->closed || feed_->next == feed_->steps.size()) return 0;
    Feed::Step& step = feed_->steps[feed_->next];
    // A step larger than `n` takes several reads, but its hook must run just once, so it is moved
    // out of the step before the call. A second run would, for example, set the same promise
    // twice, which throws.
    if (step.hook) std::exchange(step.hook, nullptr)();
    if (step.error) {
      ++feed_->next;
      return fail(*step.error);
    }
    // Hands over at most `n` bytes and keeps the rest for the next read. With 100 bytes left and n
    // = 64, the reads return 64 and then 36, and the step is finished after the second. A step
    // without bytes or error returns 0, so it acts as an end of stream that can still carry a
    // hook.
    size_t k = std::min(n, step.bytes.size());
    std::memcpy(buf, step.bytes.data(), k);
    step.bytes.erase(0, k);
    if (step.bytes.empty()) ++feed_->next;
    return k;
  }

  Status close() override {
    feed_->closed = true;
    return {};
  }

 private:
  std::shared_ptr<Feed> feed_;
};

// Answers any request with status 200 and a body over the shared feed. The context is not passed
// on, so cancelling it does not wake a read by itself; a hook that should block has to wait on the
// context. A second request would continue the script where the first stopped.
class FeedTransport : public sys::HttpTransport {
 public:
  explicit FeedTransport(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}

  Result<sys::HttpResponse> roundTrip(sys::Context&, const sys::HttpRequest&) override {
    sys::HttpResponse res;
    res.status = 200;
    res.headers = {{"Content-Type", "application/x-ndjson"}};
    res.body = std::make_unique<FeedBody>(feed_);
    return res;
  }

 private:
  std::shared_ptr<Feed> feed_;
};

// Builds one newline-terminated record with fixed time, region and stream. Both arguments are
// pasted in without JSON escaping, so they must not contain quotes, backslashes or control
// characters. entry("web-1", "one") is expected to print as "2026-12-15T13:41:59Z web-1 fra one".
std::string entry(const std::string& instance, const std::string& text) {
  return R"({"time":"2026-12-15T13:41:59Z","instance":")" + instance +
         R"(","region":"fra","stream":"stdout","text":")" + text + "\"}\n";
}

// Flags added after `logs -a web`, and the exact query string they must lead to.
struct QueryCase {
  std::vector<std::string> flags;
  std::string query;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// QueryCase; a failing case is then described by its flags.
void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << join(c.flags, " ");
}

class LogsQuery : public AppCmdsTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(LogsQuery, PassesTheOptionsThatAreSet) {
  server.answer("GET", "/v1/apps/web/logs", 200, "", {{"Content-Type", "application/x-ndjson"}});
  std::vector<std::string> args = {"logs", "-a", "web"};
  args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
  auto r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  auto reqs = server.requests();
  // ASSERT rather than EXPECT, as the lines below index the first request.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/logs");
  EXPECT_EQ(reqs[0].query, GetParam().query);
  EXPECT_EQ(reqs[0].header("Accept"), "application/x-ndjson");
}

// A line count of zero or less drops `lines` from the query, while no flag at all sends the
// default of 100. Parameters are expected in alphabetical order, whatever the order of the flags.
// Case names must be unique within the suite, and caseName drops punctuation: "--lines=-5" becomes
// "lines_5", so adding {"--lines", "5"} would clash with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogsQuery,
    ::testing::Values(QueryCase{{}, "lines=100"}, QueryCase{{"--lines", "0"}, ""},
                      QueryCase{{"--lines=-5"}, ""}, QueryCase{{"--lines", "+7"}, "lines=7"},
                      QueryCase{{"-f", "--lines", "0"}, "follow=true"},
                      QueryCase{{"--follow", "--instance", "web-1", "--lines", "50"},
                                "follow=true&instance=web-1&lines=50"},
                      QueryCase{{"--instance", "web 2"}, "instance=web+2&lines=100"}),
    [](const auto& p) { return quarn::testing::caseName(p.param.flags); });

using Logs = AppCmdsTest;

// Times print in UTC whatever zone or fraction they carry; members the
// record lacks are ignored, missing ones are empty, and white space between
// values is skipped.
TEST_F(Logs, PrintsOneLinePerEntry) {
  // The last two records touch without any white space between them, so records are told apart by
  // their JSON structure and not by newlines.
  server.answer(
      "GET", "/v1/apps/web/logs", 200,
      R"({"time":"2026-12-15T15:41:59.987+02:00","instance":"web-1","region":"fra",)"
      R"("stream":"stdout","text":"GET / 200","level":"info"})"
      "\n\n  "
      R"({"time":"2026-12-15T13:42:00Z","instance":"web-2","region":"","stream":"stderr",)"
      R"("text":"  panic: \"boom\"\tat main.go:1"})"
      "\r\n"
      R"({"instance":"web-1","text":"no time"}{"time":"2026-12-31T23:59:59-01:00"})"
      "\n",
      {{"Content-Type", "application/x-ndjson"}});
  auto r = run({"logs", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Fractions are cut, not rounded: 15:41:59.987+02:00 prints as 13:41:59Z. An empty field keeps
  // its separators, so web-2 is followed by four spaces: two around the empty region and two that
  // begin the text. The last record crosses a year: 23:59:59 at -01:00 is 00:59:59Z on 1 January.
  EXPECT_EQ(r.out,
            "2026-12-15T13:41:59Z web-1 fra GET / 200\n"
            "2026-12-15T13:42:00Z web-2    panic: \"boom\"\tat main.go:1\n"
            "0001-01-01T00:00:00Z web-1  no time\n"
            "2027-01-01T00:59:59Z   \n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Logs, EmptyStreamPrintsNothing) {
  server.answer("GET", "/v1/apps/web/logs", 200, "", {{"Content-Type", "application/x-ndjson"}});
  auto r = run({"logs", "-a", "web"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST_F(Logs, StreamCutOffInsideAnEntryFailsAfterTheCompleteOnes) {
  server.answer("GET", "/v1/apps/web/logs", 200,
                entry("web-1", "one") + entry("web-1", "two") +
                    R"({"time":"2026-12-15T13:41:59Z","instance":"web-1","te)",
                {{"Content-Type", "application/x-ndjson"}});
  auto r = run({"logs", "-a", "web"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "2026-12-15T13:41:59Z web-1 fra one\n"
            "2026-12-15T13:41:59Z web-1 fra two\n");
  EXPECT_EQ(r.err, "Error: reading log stream: unexpected EOF\n");
}

// `[1,2]` is well-formed JSON of the wrong kind, so this is a different failure from a cut-off
// stream. Just the start of the message is pinned down, leaving the wording of the parse error
// free.
TEST_F(Logs, EntryThatIsNotALogLineFails) {
  server.answer("GET", "/v1/apps/web/logs", 200, entry("web-1", "one") + "[1,2]\n",
                {{"Content-Type", "application/x-ndjson"}});
  auto r = run({"logs", "-a", "web"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2026-12-15T13:41:59Z web-1 fra one\n");
  EXPECT_THAT(r.err, StartsWith("Error: reading log stream: "));
}

// The message is made from the `detail` member and the status code; the title does not appear.
TEST_F(Logs, RefusedRequestPrintsNothing) {
  server.answerJSON("GET", "/v1/apps/ghost/logs", 404,
                    R"({"title":"Not Found","detail":"app ghost not found"})");
  auto r = run({"logs", "-a", "ghost"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: app ghost not found (HTTP 404)\n");
}

TEST_F(Logs, AnyArgumentIsAUsageError) {
  auto r = run({"logs", "web"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "Error: unknown command \"web\" for \"quarn logs\"\n"
            "Run 'quarn logs --help' for usage.\n");
  // The arguments are rejected before anything is sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Logs, HelpShowsTheLongHelpAndFlags) {
  auto r = run({"logs", "--help"});
  EXPECT_EQ(r.out,
            "Prints one line per log entry: time, instance, region and text.\n"
            "\n"
            "Usage:\n"
            "  quarn logs [flags]\n"
            "\n"
            "Flags:\n"
            "  -a, --app string        App name. Default: the app in quarn.toml\n"
            "      --config string     Config file to read the app name from. Default: "
            "quarn.toml\n"
            "  -f, --follow            Keep the stream open and print new lines\n"
            "  -h, --help              help for logs\n"
            "      --instance string   Only this instance\n"
            "      --lines int         How many recent lines to print first (default 100)\n");
}

// Runs `logs -f` over a scripted feed. The context is a member so that step hooks and other
// threads can cancel it in the middle of a run.
class LogsFeed : public AppCmdsTest {
 protected:
  std::shared_ptr<Feed> feed = std::make_shared<Feed>();
  sys::Context ctx;

  CliResult runFollow() {
    return run(ctx, {"logs", "-a", "web", "-f"}, "", std::make_shared<FeedTransport>(feed));
  }
};

// Each entry is on standard output before the next read starts.
TEST_F(LogsFeed, PrintsEachEntryAsItArrives) {
  std::vector<std::string> seen;
  auto snapshot = [&] { seen.push_back(out.str()); };
  // The hook runs before its own step is delivered, so the first snapshot is empty and the second
  // holds just the first entry. The last step has no bytes: it ends the stream and takes the final
  // snapshot.
  feed->steps = {{entry("web-1", "one"), {}, snapshot},
                 {entry("web-2", "two"), {}, snapshot},
                 {"", {}, snapshot}};
  auto r = runFollow();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(seen, (std::vector<std::string>{"", "2026-12-15T13:41:59Z web-1 fra one\n",
                                            "2026-12-15T13:41:59Z web-1 fra one\n"
                                            "2026-12-15T13:41:59Z web-2 fra two\n"}));
  EXPECT_TRUE(feed->closed);
}

// An entry split over many reads is printed once, whole.
TEST_F(LogsFeed, EntrySplitAcrossReadsIsPrintedWhole) {
  std::string text = entry("web-1", "split");
  // One byte per step, so read boundaries fall inside keys, values and the timestamp alike.
  for (char c : text)
    feed->steps.push_back({std::string(1, c), {}, {}});
  auto r = runFollow();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2026-12-15T13:41:59Z web-1 fra split\n");
}

TEST_F(LogsFeed, BrokenConnectionIsAnErrorAfterWhatWasPrinted) {
  feed->steps = {{entry("web-1", "one"), {}, {}},
                 {"", Error::plain("connection reset by peer"), {}}};
  auto r = runFollow();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2026-12-15T13:41:59Z web-1 fra one\n");
  EXPECT_EQ(r.err, "Error: reading log stream: connection reset by peer\n");
  EXPECT_TRUE(feed->closed);
}

// Ctrl-C while the read waits for more: the transport reports the abort in
// its own words, yet the command ends quietly with status 0.
TEST_F(LogsFeed, InterruptDuringAWaitingReadEndsQuietly) {
  std::promise<void> waiting;
  // The second step blocks in its hook until the cancel, then returns an error that says nothing
  // of an interrupt. Status 0 therefore has to come from the state of the context and not from the
  // error text. The 30 seconds are an upper bound for the wait.
  feed->steps = {{entry("web-1", "one"), {}, {}}, {"", Error::plain("transfer aborted"), [&] {
                                                     waiting.set_value();
                                                     ctx.waitFor(std::chrono::seconds(30));
                                                   }}};
  std::thread interrupter([&] {
    // Holds the cancel back until the second read has begun, by which time the first entry should
    // have been printed.
    waiting.get_future().wait();
    ctx.cancel();
  });
  auto r = runFollow();
  // Must come before the end of the test: the thread refers to locals, and destroying a joinable
  // std::thread terminates the program.
  interrupter.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2026-12-15T13:41:59Z web-1 fra one\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(feed->closed);
}

// Entries already received when Ctrl-C comes are not printed.
TEST_F(LogsFeed, NothingIsPrintedAfterTheInterrupt) {
  // The cancel comes from inside the second read, which still succeeds and returns two complete
  // entries. The command thus has to look at the context again after a read, before it prints.
  feed->steps = {{entry("web-1", "one"), {}, {}},
                 {entry("web-1", "two") + entry("web-1", "three"), {}, [&] { ctx.cancel(); }}};
  auto r = runFollow();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2026-12-15T13:41:59Z web-1 fra one\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(feed->closed);
}

// Standard output that counts how often it is written to and flushed.
class CountingOutput final : public sys::Output {
 public:
  int writes = 0;
  int flushes = 0;
  std::string text;

  void write(std::string_view piece) override {
    ++writes;
    text += piece;
  }
  void flush() override { ++flushes; }
};

// What has arrived is written at once, in one piece, before the next wait.
TEST_F(LogsFeed, EntriesThatArrivedTogetherAreWrittenTogether) {
  CountingOutput counted;
  std::vector<std::pair<int, int>> seen;  // writes and flushes at each read
  auto snapshot = [&] { seen.emplace_back(counted.writes, counted.flushes); };
  // The pair seen at each read covers the work done for the steps before it: {1, 1} at the second
  // read means three entries went out in one write and one flush. Writing line by line would give
  // three writes there.
  feed->steps = {
      {entry("web-1", "one") + entry("web-1", "two") + entry("web-1", "three"), {}, snapshot},
      {entry("web-2", "four") + entry("web-2", "five"), {}, snapshot},
      {"", {}, snapshot}};
  sys::StringInput in;
  // Calls cli::Run directly because run() of the fixture supplies its own string output.
  cli::Env e = fx.env(in, counted, err);
  e.HTTPClient = std::make_shared<FeedTransport>(feed);
  EXPECT_EQ(cli::Run(ctx, e, {"logs", "-a", "web", "-f"}), 0) << err.str();
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(counted.text,
            "2026-12-15T13:41:59Z web-1 fra one\n"
            "2026-12-15T13:41:59Z web-1 fra two\n"
            "2026-12-15T13:41:59Z web-1 fra three\n"
            "2026-12-15T13:41:59Z web-2 fra four\n"
            "2026-12-15T13:41:59Z web-2 fra five\n");
}

// Standard output that takes the first write, then fails as a closed pipe
// does.
class ClosingOutput final : public sys::Output {
 public:
  std::string text;
  int writes = 0;

  void write(std::string_view piece) override {
    if (++writes == 1) text += piece;
  }
  bool failed() const override { return writes > 1; }
};

// A follow piped into `head` ends once its output is gone. The write that
// fails comes just before a read, which still finishes; the stream is read
// no further.
TEST_F(LogsFeed, AFailedWriteEndsTheFollow) {
  bool readOn = false;
  // Entry "one" is written, and the write of "two" fails. The step with "three" may still be read,
  // so the flag sits on the fourth step, which must never be reached.
  feed->steps = {{entry("web-1", "one"), {}, {}},
                 {entry("web-1", "two"), {}, {}},
                 {entry("web-1", "three"), {}, {}},
                 {entry("web-1", "four"), {}, [&] { readOn = true; }}};
  ClosingOutput closing;
  sys::StringInput in;
  cli::Env e = fx.env(in, closing, err);
  e.HTTPClient = std::make_shared<FeedTransport>(feed);
  EXPECT_EQ(cli::Run(ctx, e, {"logs", "-a", "web", "-f"}), 1);
  EXPECT_EQ(closing.text, "2026-12-15T13:41:59Z web-1 fra one\n");
  EXPECT_EQ(err.str(), "Error: writing log lines: output stream failed\n");
  EXPECT_FALSE(readOn);
  EXPECT_TRUE(feed->closed);
}

// The time of a line is that of its own entry, also where entries of one
// second follow each other in any zone and order.
TEST_F(Logs, EachLineShowsTheSecondOfItsEntry) {
  std::string feed;
  // The first three share a second although their fractions and zones differ; then the time moves
  // on, goes back and jumps over a new year. The two records added below go to an entry without a
  // time and back again. Output that reused the time of an earlier line wrongly would show up in
  // one of these changes.
  for (const char* t :
       {"2026-12-15T13:41:59.1Z", "2026-12-15T13:41:59.9Z", "2026-12-15T15:41:59.5+02:00",
        "2026-12-15T13:42:00Z", "2026-12-15T13:41:59Z", "2026-12-31T23:59:59.999-01:00"}) {
    feed += std::string(R"({"time":")") + t + R"(","text":"t"})" + "\n";
  }
  feed += R"({"text":"no time"})"
          "\n"
          R"({"time":"2026-12-15T13:41:59Z","text":"t"})"
          "\n";
  server.answer("GET", "/v1/apps/web/logs", 200, feed, {{"Content-Type", "application/x-ndjson"}});
  auto r = run({"logs", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2026-12-15T13:41:59Z   t\n"
            "2026-12-15T13:41:59Z   t\n"
            "2026-12-15T13:41:59Z   t\n"
            "2026-12-15T13:42:00Z   t\n"
            "2026-12-15T13:41:59Z   t\n"
            "2027-01-01T00:59:59Z   t\n"
            "0001-01-01T00:00:00Z   no time\n"
            "2026-12-15T13:41:59Z   t\n");
}

// Instance and region come from the server and are shown, not obeyed, by
// the terminal; the text is the app's own output and stays as it is.
TEST_F(Logs, ControlCharactersOfTheServerAreShownNotSent) {
  server.answer("GET", "/v1/apps/web/logs", 200,
                R"({"time":"2026-12-15T13:41:59Z","instance":"web-\u001b[2J1","region":"fr\ra",)"
                R"("text":"\u001b[31mred\u001b[0m"})"
                "\n",
                {{"Content-Type", "application/x-ndjson"}});
  auto r = run({"logs", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The escape character in the instance and the carriage return in the region come out as the
  // four visible characters \x1b and \x0d; the "a" after the latter is the end of "fra". In the
  // text the escape bytes are expected unchanged.
  EXPECT_EQ(r.out, "2026-12-15T13:41:59Z web-\\x1b[2J1 fr\\x0da \x1b[31mred\x1b[0m\n");
}

// A transport whose answer is an entry that never ends.
class EndlessTransport : public sys::HttpTransport {
 public:
  Result<sys::HttpResponse> roundTrip(sys::Context&, const sys::HttpRequest&) override {
    sys::HttpResponse res;
    res.status = 200;
    // The body starts with one complete entry, then opens a second whose text value is never
    // closed.
    res.body = std::make_unique<client::testing::EndlessBody>(
        entry("web-1", "one") + R"({"time":"2026-12-15T13:41:59Z","text":")", "x");
    return res;
  }
};

// Without a size limit the command would go on buffering the unfinished entry forever. The limit
// also has to hold without -f, and must not swallow the complete entry before it.
TEST_F(Logs, AnEntryWithoutEndIsAnErrorAfterTheLinesBeforeIt) {
  sys::Context ctx;
  auto r = run(ctx, {"logs", "-a", "web"}, "", std::make_shared<EndlessTransport>());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2026-12-15T13:41:59Z web-1 fra one\n");
  EXPECT_EQ(r.err, "Error: reading log stream: log entry larger than 16 MiB\n");
}

}  // namespace
}  // namespace quarn::cli
