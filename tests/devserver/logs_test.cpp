/*
 * Checks the log endpoint of an app, both as a bounded answer and as a feed that stays open.
 * Bodies hold one JSON object per line, which lines() decodes; follow() collects an open feed
 * chunk by chunk and closes it from the client's side. One test ends the feed from the other side
 * by stopping the server.
 */
#include "api/logs.h"

#include <sstream>

#include "fixture.h"

namespace quarn::devserver {
namespace {

class LogsTest : public DevServerTest {
 protected:
  std::vector<api::LogLine> lines(const std::string& body) {
    std::vector<api::LogLine> out;
    std::istringstream in(body);
    // getline drops the newline, so the one that ends the body adds no empty entry.
    for (std::string line; std::getline(in, line);) {
      api::LogLine l;
      auto st = json::decode(line, l);
      EXPECT_TRUE(st.has_value()) << line;
      out.push_back(l);
    }
    return out;
  }

  // Reads a followed feed until `want` lines have come, then hangs up.
  std::vector<api::LogLine> follow(size_t want) {
    httplib::Headers h{{"Authorization", "Bearer " + app}, {"Accept", "application/x-ndjson"}};
    std::string body;
    size_t got = 0;
    auto r =
        client_->Get("/v1/apps/web/logs?follow=true&lines=2", h, [&](const char* data, size_t n) {
          body.append(data, n);
          // A chunk may end in the middle of a line, so newlines are counted over the whole body
          // and not per chunk. Returning false makes httplib cancel the request.
          got = static_cast<size_t>(std::count(body.begin(), body.end(), '\n'));
          return got < want;
        });
    EXPECT_FALSE(r);  // we hung up
    // Cuts off a last line that came only in part: "a\nb\nc" keeps "a\nb\n". Without any newline,
    // npos + 1 wraps to 0 and the result is empty.
    return lines(body.substr(0, body.find_last_of('\n') + 1));
  }
};

TEST_F(LogsTest, RecentLinesAreNdjsonLogLinesOfTheLiveInstances) {
  Answer a = get("/v1/apps/web/logs?lines=5", app);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.header("Content-Type"), "application/x-ndjson");
  auto got = lines(a.body);
  ASSERT_EQ(got.size(), 5u);
  for (const api::LogLine& l : got) {
    EXPECT_TRUE(l.instance == "web-1" || l.instance == "web-2") << l.instance;
    EXPECT_EQ(l.region, "fra");
    EXPECT_TRUE(l.stream == "stdout" || l.stream == "stderr");
    EXPECT_FALSE(l.text.empty());
  }
  for (size_t i = 1; i < got.size(); ++i)
    EXPECT_LT(got[i - 1].time.unixNanos(), got[i].time.unixNanos());
  // Without a lines parameter the server sends 100 lines.
  EXPECT_EQ(lines(get("/v1/apps/web/logs", app).body).size(), 100u);
}

TEST_F(LogsTest, InstanceFilterKeepsOnlyThatInstance) {
  // The count applies after the filter: six lines of web-2 are expected, not web-2's share of the
  // last six.
  auto got = lines(get("/v1/apps/web/logs?lines=6&instance=web-2", app).body);
  ASSERT_EQ(got.size(), 6u);
  for (const api::LogLine& l : got)
    EXPECT_EQ(l.instance, "web-2");
  EXPECT_TRUE(lines(get("/v1/apps/web/logs?lines=6&instance=web-9", app).body).empty());
}

TEST_F(LogsTest, ALargeCountStreamsThatManyLines) {
  Answer a = get("/v1/apps/web/logs?lines=20000", app);
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(std::count(a.body.begin(), a.body.end(), '\n'), 20000);
}

TEST_F(LogsTest, FollowKeepsSendingNewLinesUntilTheClientGoes) {
  auto got = follow(5);
  ASSERT_GE(got.size(), 5u);
  // The two recent lines, then new ones stamped as they are sent.
  EXPECT_LE(got[1].time.unixNanos(), got[2].time.unixNanos());
  EXPECT_LT(got[3].time.unixNanos(), got[4].time.unixNanos());
  // The server is still fine after the client went away.
  EXPECT_EQ(get("/v1/info", app).status, 200);
}

TEST_F(LogsTest, StoppingTheServerEndsAFollowedFeed) {
  // The reader has its own client, and its receiver always asks for more, so only the server or an
  // error can end the feed.
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", port());
    c.set_read_timeout(10, 0);
    c.Get("/v1/apps/web/logs?follow=true", httplib::Headers{{"Authorization", "Bearer " + app}},
          [](const char*, size_t) { return true; });
  });
  // Gives the reader time to open the feed before the server stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto started = std::chrono::steady_clock::now();
  server_->stop();
  reader.join();
  // Three seconds is well below the reader's 10 s read timeout, so passing means that stop() ended
  // the feed and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(LogsTest, BadQueriesAre422) {
  struct Case {
    std::string query, location;
  };
  for (const Case& c : {Case{"lines=abc", "query.lines"}, Case{"lines=0", "query.lines"},
                        Case{"follow=yes", "query.follow"}}) {
    Answer a = get("/v1/apps/web/logs?" + c.query, app);
    EXPECT_EQ(a.status, 422) << c.query;
    auto p = problemOf(a);
    ASSERT_EQ(p.errors.size(), 1u) << a.body;
    EXPECT_EQ(p.errors[0].first, c.location);
  }
  EXPECT_EQ(get("/v1/apps/nope/logs", app).status, 404);
}

}  // namespace
}  // namespace quarn::devserver
