/*
 * Runs the quarn program against local servers that send huge, cut-off, endless or non-JSON
 * answers, against an address where no server is started, and with a malformed settings file. A
 * RawServer answers on its own thread while the test runs the program with the server's address
 * and then compares the status and printed text in the Outcome. The server must be up before the
 * program starts and is stopped when it goes out of scope.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "e2e/harness.h"

namespace quarn::e2e {
namespace {

using ::testing::MatchesRegex;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// A server whose every answer is made by one handler.
class RawServer {
 public:
  explicit RawServer(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    server_.Get(".*", handler);
    // The port is bound here, before the thread starts, so url() holds the real port as soon as
    // the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits for the listening loop, so that a quick test cannot reach stop() in the destructor
    // before there is a running server to stop.
    while (!server_.is_running())
      std::this_thread::sleep_for(1ms);
  }
  ~RawServer() {
    // Set before stop() so that a handler still writing a long answer sees it and gives up; join()
    // would otherwise have to wait for that answer.
    stopping = true;
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<bool> stopping{false};
  // Atomic because the server's thread adds to it while the test's thread reads it.
  std::atomic<size_t> bytesSent{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

constexpr char kSettings[] = "api_url = 'http://127.0.0.1:9'\ntoken = 'saved-token'\n";

// Runs `quarn auth login` against the server with a saved settings file,
// which a failed login must leave exactly as it was.
Outcome loginAgainst(const std::string& url, const Home& home) {
  home.writeSettings(kSettings);
  // The token given here differs from the one in kSettings, so a login that saved it would show up
  // as a changed file.
  Outcome o = run({"auth", "login", "--api", url}, home.vars(), "new-token\n");
  EXPECT_EQ(testing::readWhole(home.settingsFile()), kSettings);
  return o;
}

TEST(BadInput, HugeErrorPageIsNotReadToTheEnd) {
  // The handler refers to the very object being constructed. That works because it first runs on a
  // request, and the address is known only after construction.
  RawServer server([&server](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    // About 1 GiB of HTML, written until the client goes away.
    res.set_chunked_content_provider("text/html", [&server](size_t, httplib::DataSink& sink) {
      static const std::string chunk = "<p>" + std::string(64 * 1024 - 7, 'x') + "</p>\n";
      if (server.stopping || server.bytesSent > (size_t{1} << 30)) return false;
      if (!sink.write(chunk.data(), chunk.size())) return false;
      server.bytesSent += chunk.size();
      return true;
    });
  });
  Home home;
  Outcome o = loginAgainst(server.url(), home);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Error: checking the token against " + server.url() +
                       ": Internal Server Error (HTTP 500)\n");
  // The count takes in bytes the client never read but that were already in socket buffers, so the
  // bound of 64 MiB is loose. It is still far below the 1 GiB on offer.
  EXPECT_LT(server.bytesSent.load(), size_t{64} << 20) << "the client read far past its limit";
}

TEST(BadInput, AnswerCutOffHalfWay) {
  RawServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      // 29 is the length of the whole literal, which breaks off inside a key.
      sink.write(R"({"version":"1","caller":{"tok)", 29);
      return false;  // ends the answer without its final chunk
    });
  });
  Home home;
  Outcome o = loginAgainst(server.url(), home);
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, StartsWith("Error: checking the token against " + server.url() + ": "));
  EXPECT_THAT(o.err,
              MatchesRegex(".*(reading answer from GET /v1/info|calling GET /v1/info): .+\n"));
}

TEST(BadInput, AnswerThatIsNotJson) {
  RawServer server([](const httplib::Request&, httplib::Response& res) {
    // No status is set, so httplib sends 200, and the failure has to come from reading the body.
    res.set_content("<html>welcome to the proxy</html>", "text/html");
  });
  Home home;
  Outcome o = loginAgainst(server.url(), home);
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, StartsWith("Error: checking the token against " + server.url() +
                                ": reading answer from GET /v1/info: "));
}

// Success answers that never end: the program stops reading at its limit
// with an ordinary error, where it used to grow until it ran out of memory.
TEST(BadInput, AnswersWithoutEndStopAtTheirLimit) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string start;
    std::string filler;
    std::string error;
    std::string out;  // what is printed before the error
  };
  const Case cases[] = {
      {"EndlessList",
       {"apps", "list"},
       R"({"apps":[)",
       R"({"name":"web","org":"acme"},)",
       "Error: reading answer from GET /v1/apps: answer larger than 64 MiB\n",
       ""},
      {"EndlessText",
       {"apps", "list"},
       R"({"apps":[{"name":")",
       "x",
       "Error: reading answer from GET /v1/apps: answer larger than 64 MiB\n",
       ""},
      {"EndlessLogLine",
       {"logs", "-a", "web"},
       R"({"time":"2026-12-15T13:41:59Z","instance":"web-1","region":"fra","text":"first"})"
       "\n"
       R"({"time":"2026-12-15T13:42:00Z","text":")",
       "x",
       "Error: reading log stream: log entry larger than 16 MiB\n",
       "2026-12-15T13:41:59Z web-1 fra first\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string filler;
    // Repeats the short piece up to at least 256 KiB, so that the limits of 16 and 64 MiB are
    // reached in a few hundred writes and not in millions.
    while (filler.size() < 256 * 1024)
      filler += c.filler;
    // The handler reads filler by reference on the server's thread. filler is declared first and
    // so destroyed last, after the server's destructor has joined that thread.
    RawServer server([&c, &filler](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/json", [&](size_t offset, httplib::DataSink& sink) {
            // The offset is the number of bytes sent so far, so the opening goes out once and each
            // later call repeats the filler.
            const std::string& chunk = offset == 0 ? c.start : filler;
            // Far past any limit the server gives up by itself.
            if (offset > (size_t{1} << 30) || !sink.write(chunk.data(), chunk.size())) return false;
            return true;
          });
    });
    Home home;
    auto vars = home.vars();
    vars["QUARN_API_URL"] = server.url();
    vars["QUARN_TOKEN"] = "tok";
    Outcome o = run(c.args, vars);
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.error);
    EXPECT_EQ(o.out, c.out);
  }
}

TEST(BadInput, UnreachableServer) {
  Home home;
  Outcome o = loginAgainst("http://127.0.0.1:9", home);
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err, StartsWith("Error: checking the token against http://127.0.0.1:9: calling "
                                "GET /v1/info: "));
}

TEST(BadInput, MalformedSettingsFileStopsTheCommandAndStaysAsItWas) {
  Home home;
  // The first line never closes its quote and the second has no value, so the text cannot be read
  // as TOML.
  const std::string broken = "api_url = 'http://x\ntoken = \n";
  home.writeSettings(broken);
  Outcome o = run({"auth", "whoami"}, home.vars());
  EXPECT_EQ(o.status, 1);
  EXPECT_THAT(o.err,
              StartsWith("Error: reading settings " + home.shownSettingsFile() + ": toml: "));
  EXPECT_THAT(o.err, ::testing::EndsWith(". Fix the file or run 'quarn auth login' again\n"));
  EXPECT_EQ(testing::readWhole(home.settingsFile()), broken);
}

}  // namespace
}  // namespace quarn::e2e
