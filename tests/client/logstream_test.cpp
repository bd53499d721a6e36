/*
 * Exercises log streaming from the request to the last entry. The Logs tests go through a Client
 * and a TestServer and cover the query, the headers, refusals, broken streams and cancelling. The
 * LogStream tests build the stream directly on an in-memory body, which lets them choose piece
 * sizes, count closes and inject read failures. In both, next() is called until it reports an
 * error or an empty result, and the Context given at the start decides whether a failure counts as
 * a cancellation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "client/fake_body.h"
#include "client/test_server.h"

namespace quarn::client {
namespace {

using testing::FakeBody;
using testing::StreamStep;
using testing::TestServer;

constexpr char kLogsPath[] = "/v1/apps/web/logs";
const quarn::testing::HeaderList kNdjson = {{"Content-Type", "application/x-ndjson"}};

// Answers the logs of web with the pieces in order, each sent as it is,
// then ends.
void streaming(TestServer& server, const std::vector<std::string>& pieces) {
  std::vector<StreamStep> steps;
  for (const auto& p : pieces)
    steps.push_back(StreamStep::send(p));
  server.stream("GET", kLogsPath, 200, steps, kNdjson);
}

// Everything the stream gave until its end, or the error that stopped it.
struct Drained {
  std::vector<api::LogLine> lines;
  std::optional<Error> error;
};

// next() has three outcomes: an error, success without a line at the end of the stream, and
// success with a line. Lines read before an error are kept, so a test can check how far the stream
// got.
Drained drain(LogStream& stream) {
  Drained out;
  for (;;) {
    auto line = stream.next();
    if (!line) {
      out.error = line.error();
      return out;
    }
    if (!*line) return out;
    out.lines.push_back(**line);
  }
}

TEST(Logs, BuildsTheQueryFromTheSetOptions) {
  struct Case {
    LogsOptions options;
    std::string query;
  };
  // An option at its default is left out of the query. A negative line count is treated like 0, so
  // -5 sends no lines parameter.
  const Case cases[] = {
      {{true, "web-1", 50}, "follow=true&instance=web-1&lines=50"},
      {{false, "", 0}, ""},
      {{false, "", -5}, ""},
      {{true, "", 0}, "follow=true"},
      {{false, "web 2", 1}, "instance=web+2&lines=1"},
  };
  TestServer server;
  streaming(server, {});
  Client cl = New(server.url(), "tok");
  sys::Context ctx;
  for (const auto& c : cases) {
    auto stream = cl.Logs(ctx, "web", c.options);
    ASSERT_TRUE(stream) << stream.error().text();
    // Closing a stream from which nothing was read must succeed too.
    ASSERT_TRUE(stream->Close());
    auto req = server.last();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, kLogsPath);
    EXPECT_EQ(req.query, c.query);
    EXPECT_EQ(req.headerValues("Accept"), std::vector<std::string>{"application/x-ndjson"});
    EXPECT_EQ(req.header("Authorization"), "Bearer tok");
    EXPECT_EQ(req.header("User-Agent"), "quarn/dev");
    EXPECT_TRUE(req.headerValues("Content-Type").empty());
  }
}

TEST(Logs, RefusalIsTheApiErrorAndNoStream) {
  TestServer server;
  // The billing header comes on a refused request, so the notice has to be delivered on the error
  // path as well as the status.
  server.answerJSON("GET", kLogsPath, 404, R"({"title":"Not Found","detail":"app web not found"})",
                    {{"Quarn-Billing", "suspended; org=acme"}});
  std::string billed;
  Client cl = New(
      server.url(), "t",
      {WithBillingNotice([&](std::string state, std::string org) { billed = state + "/" + org; })});
  sys::Context ctx;
  auto stream = cl.Logs(ctx, "web", {});
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().text(), "app web not found (HTTP 404)");
  EXPECT_EQ(stream.error().kind(), ErrorKind::Api);
  EXPECT_EQ(billed, "suspended/acme");
}

TEST(Logs, ReadsEntriesSplitAcrossPieces) {
  TestServer server;
  // The breaks fall between two fields and inside the key "instance", so an entry must be joined
  // across pieces before it is decoded. The text with braces in it must not be taken for a nested
  // object.
  streaming(
      server,
      {
          R"({"time":"2026-03-01T10:00:00+02:00","instance":"web-1","region":"eu","stream":"stdout",)",
          R"("text":"hello"})"
          "\n"
          R"({"time":"2026-03-01T08:00:01Z","ins)",
          R"(tance":"web-2","stream":"stderr","text":"{not json inside}","extra":1})"
          "\n\n",
      });
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  auto stream = cl.Logs(ctx, "web", {});
  ASSERT_TRUE(stream) << stream.error().text();
  Drained got = drain(*stream);
  EXPECT_FALSE(got.error) << got.error->text();
  // The blank line after the second entry yields no entry, and the unknown key "extra" is ignored.
  ASSERT_EQ(got.lines.size(), 2u);
  // The time keeps the offset it was sent with; it is not converted to UTC.
  EXPECT_EQ(formatRFC3339(got.lines[0].time), "2026-03-01T10:00:00+02:00");
  EXPECT_EQ(got.lines[0].instance, "web-1");
  EXPECT_EQ(got.lines[0].region, "eu");
  EXPECT_EQ(got.lines[0].stream, "stdout");
  EXPECT_EQ(got.lines[0].text, "hello");
  EXPECT_EQ(got.lines[1].instance, "web-2");
  EXPECT_EQ(got.lines[1].region, "");
  EXPECT_EQ(got.lines[1].text, "{not json inside}");
  EXPECT_TRUE(stream->Close());
  // Closed: nothing more to read.
  auto after = stream->next();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST(Logs, BrokenStreamsAreErrorsNotCancellations) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    // Number of whole entries that must come out before the error.
    size_t complete;
    // Exact text expected, or empty where the test demands just some non-empty message.
    std::string error;
  };
  const Case cases[] = {
      {"CutOffEntry", {"{\"text\":\"a\"}\n{\"text\":\"b"}, 1, "unexpected EOF"},
      {"NotAnObject", {"{\"text\":\"a\"}\n42\n"}, 1, ""},
      {"Garbage", {"oops\n"}, 0, ""},
  };
  for (const auto& c : cases) {
    TestServer server;
    streaming(server, c.pieces);
    Client cl = New(server.url(), "t");
    sys::Context ctx;
    auto stream = cl.Logs(ctx, "web", {});
    // The server has answered 200 by now, so bad content cannot fail Logs itself; it shows up in
    // next().
    ASSERT_TRUE(stream) << c.name;
    Drained got = drain(*stream);
    EXPECT_EQ(got.lines.size(), c.complete) << c.name;
    ASSERT_TRUE(got.error) << c.name;
    EXPECT_FALSE(got.error->isCanceled()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(got.error->text(), c.error) << c.name;
    }
    EXPECT_FALSE(got.error->text().empty()) << c.name;
  }
}

TEST(Logs, HandsOverTheStreamBeforeAnyEntryArrives) {
  TestServer server;
  server.stream("GET", kLogsPath, 200,
                {StreamStep::waitFor("go"), StreamStep::send("{\"text\":\"late\"}\n")}, kNdjson);
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  // Logs must return once the headers are in. The gate is opened further down on this same thread,
  // so waiting here for a first entry would block the test.
  auto stream = cl.Logs(ctx, "web", {true, "", 0});
  ASSERT_TRUE(stream) << stream.error().text();
  server.openGate("go");
  auto line = stream->next();
  ASSERT_TRUE(line) << line.error().text();
  ASSERT_TRUE(*line);
  EXPECT_EQ((*line)->text, "late");
}

TEST(Logs, CancellingEndsAPendingReadAsACancellation) {
  TestServer server;
  // The second entry stops halfway and the server then hangs, so the next read can end neither
  // with data nor with the end of the stream.
  server.stream("GET", kLogsPath, 200,
                {StreamStep::send("{\"text\":\"first\"}\n{\"text\":\"half"), StreamStep::hang()},
                kNdjson);
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  auto stream = cl.Logs(ctx, "web", {true, "", 0});
  ASSERT_TRUE(stream) << stream.error().text();
  auto first = stream->next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->text, "first");

  // The delay of 50 ms gives next() time to block in its read, so the cancellation has to
  // interrupt a wait already under way.
  std::thread canceller([&ctx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ctx.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto second = stream->next();
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Joined before the assertions, because a failing ASSERT returns from the test and destroying a
  // thread that is still joinable terminates the program.
  canceller.join();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().isCanceled()) << second.error().text();
  // A generous bound: the cancel comes after about 50 ms, and anything near a second means the
  // read was not woken by it.
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
  // The stream refers to the caller's Context instead of a copy, so that Context must outlive the
  // stream.
  EXPECT_EQ(&stream->context(), &ctx);
  EXPECT_TRUE(stream->Close());
}

}  // namespace
}  // namespace quarn::client

namespace quarn::client {
namespace {

TEST(LogStream, AReadFailureAfterCancellingIsTheCancellation) {
  // The body fails in the same way in both rounds, with "connection reset" after a half-read
  // entry. Just the state of the Context differs, and it alone decides which error the caller
  // sees.
  for (bool cancel : {false, true}) {
    sys::Context ctx;
    LogStream stream(std::make_unique<FakeBody>("{\"text\":\"a\"}\n{", 4,
                                                quarn::Error::plain("connection reset")),
                     ctx);
    auto first = stream.next();
    ASSERT_TRUE(first && *first);
    if (cancel) ctx.cancel();
    auto second = stream.next();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().isCanceled(), cancel);
    EXPECT_EQ(second.error().text(), cancel ? "context canceled" : "connection reset");
  }
}

TEST(LogStream, ClosesTheBodyExactlyOnce) {
  sys::Context ctx;
  auto closedAtEnd = std::make_shared<testing::BodyLog>();
  {
    LogStream stream(std::make_unique<testing::LoggedBody>("", closedAtEnd), ctx);
    // Both objects are destroyed at the end of the block without a call to Close(). The moved-to
    // stream closes the body, and the moved-from one must leave it alone, which gives a count of
    // 1.
    LogStream moved = std::move(stream);
  }
  EXPECT_EQ(closedAtEnd->closes, 1);

  auto closedTwice = std::make_shared<testing::BodyLog>();
  LogStream stream(std::make_unique<testing::LoggedBody>("", closedTwice), ctx);
  EXPECT_TRUE(stream.Close());
  // A second Close() succeeds without reaching the body again.
  EXPECT_TRUE(stream.Close());
  EXPECT_EQ(closedTwice->closes, 1);
}

}  // namespace
}  // namespace quarn::client

namespace quarn::client {
namespace {

using testing::EndlessBody;

// One line read again and again holds only what the current entry says,
// however the entry before it was read.
TEST(LogStream, AReusedLineHoldsOnlyTheCurrentEntry) {
  // Each entry leaves out fields that an earlier one set, so a value left over in the reused line
  // would show up in the comparison. The third also spells two keys with capitals, which must
  // still match.
  const std::string feed =
      R"({"time":"2026-12-15T13:41:59Z","instance":"web-1","region":"fra","stream":"stdout","text":"one"})"
      "\n"
      R"({"text":"two"})"
      "\n"
      R"({"Instance":"web-2","Region":"ams","time":"2026-12-15T13:42:00Z"})"
      "\n"
      R"({"stream":"stderr"})"
      "\n";
  sys::Context ctx;
  LogStream stream(std::make_unique<FakeBody>(feed), ctx);
  api::LogLine line;
  std::vector<api::LogLine> got;
  for (;;) {
    auto more = stream.next(line);
    ASSERT_TRUE(more) << more.error().text();
    if (!*more) break;
    got.push_back(line);
  }
  api::LogLine first{*parseRFC3339("2026-12-15T13:41:59Z"), "web-1", "fra", "stdout", "one"};
  // Absent fields go back to their defaults, including the time.
  api::LogLine second{{}, "", "", "", "two"};
  api::LogLine third{*parseRFC3339("2026-12-15T13:42:00Z"), "web-2", "ams", "", ""};
  api::LogLine fourth{{}, "", "", "stderr", ""};
  EXPECT_EQ(got, (std::vector<api::LogLine>{first, second, third, fourth}));
}

// Plain entries, entries over several lines, two on a line and entries that
// only the document reads, in pieces of every size: each comes out as its
// own document would decode it.
TEST(LogStream, EveryKindOfEntryInPiecesOfEverySize) {
  const std::vector<std::string> entries = {
      R"({"time":"2026-12-15T13:41:59.5Z","instance":"web-1","region":"fra","stream":"stdout","text":"a \"q\" \u00e9"})",
      "{\n  \"text\": \"pretty\",\n  \"region\": \"ams\"\n}",
      R"({"TEXT":"folded"})",
      R"({"text":"x","text":"repeated"})",
      R"({"text":"caf\u00e9 \ud83d\ude00","extra":{"n":[1,2,{"m":null}]}})",
  };
  // The separators vary as well: newlines, a single space between two entries on one line, then a
  // carriage return with two newlines. The last entry has nothing after it, so it must be
  // recognised without a trailing newline.
  std::string feed =
      entries[0] + "\n" + entries[1] + "\n" + entries[2] + " " + entries[3] + "\r\n\n" + entries[4];
  // The expected lines come from decoding each entry as a document of its own, so the stream is
  // held to the same results for escapes, repeated keys and keys in other case.
  std::vector<api::LogLine> want;
  for (const auto& e : entries) {
    api::LogLine l;
    ASSERT_TRUE(json::decodeDocument(e, l)) << e;
    want.push_back(l);
  }
  // Size 1 splits the feed between every two bytes, including inside escapes and between \r and
  // \n. From the full length on, a single read can deliver everything.
  for (size_t piece = 1; piece <= feed.size() + 1; ++piece) {
    sys::Context ctx;
    LogStream stream(std::make_unique<FakeBody>(feed, piece), ctx);
    api::LogLine line;
    std::vector<api::LogLine> got;
    for (;;) {
      auto more = stream.next(line);
      ASSERT_TRUE(more) << "piece size " << piece << ": " << more.error().text();
      if (!*more) break;
      got.push_back(line);
    }
    EXPECT_EQ(got, want) << "piece size " << piece;
  }
}

// The reader is told before every read that may wait, and entries that
// have arrived are handed out without one.
TEST(LogStream, SaysWhenItIsAboutToWait) {
  std::string entry = "{\"text\":\"e\"}\n";
  sys::Context ctx;
  // An entry is 13 bytes, so with pieces of 26 the 39 bytes arrive as 26, then 13, then the end.
  auto body = std::make_unique<FakeBody>(entry + entry + entry, entry.size() * 2);
  LogStream stream(std::move(body), ctx);
  int waits = 0;
  std::vector<int> waitsBeforeEntry;
  // Must be set before the first next(), or the first wait would go uncounted.
  stream.beforeWait([&waits] { ++waits; });
  api::LogLine line;
  for (;;) {
    auto more = stream.next(line);
    ASSERT_TRUE(more) << more.error().text();
    if (!*more) break;
    // Records the count as it stood when this entry was handed out. An entry that was already
    // buffered leaves it unchanged.
    waitsBeforeEntry.push_back(waits);
  }
  // Two entries come with the first read, the third with the second; a
  // third read finds the end.
  EXPECT_EQ(waitsBeforeEntry, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(waits, 3);
}

TEST(LogStream, AnEntryWithoutEndStopsAtSixteenMiB) {
  sys::Context ctx;
  auto body = std::make_unique<EndlessBody>(
      "{\"text\":\"before\"}\n{\"time\":\"2026-12-15T13:41:59Z\",\"text\":\"", "x");
  // Taken before the move, which hands over the pointer but leaves the object in place. The
  // reference is usable for as long as the stream holds the body.
  EndlessBody& endless = *body;
  LogStream stream(std::move(body), ctx);
  auto first = stream.next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->text, "before");
  // The text value never gets its closing quote, so without a limit this call would go on reading
  // and buffering forever.
  auto second = stream.next();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "log entry larger than 16 MiB");
  EXPECT_FALSE(second.error().isCanceled());
  // Leaves up to 1 MiB above the limit for the first entry and for bytes read ahead, while still
  // proving that reading stopped close to it.
  EXPECT_LE(endless.given(), size_t{17} << 20);
}

}  // namespace
}  // namespace quarn::client
