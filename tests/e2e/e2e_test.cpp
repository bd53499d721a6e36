/*
 * Runs the built quarn program as a child process and compares its exit status, its output, the
 * settings file it leaves and the requests it sends to a test server. A Home holds the settings,
 * so tests that run several commands in one Home check what one command leaves for the next. run
 * feeds standard input through a pipe and runOnTerminal through a pseudo-terminal; Process is used
 * directly where the test must act while the program is still running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"
#include "e2e/silent_server.h"
#include "e2e/test_server.h"

namespace quarn::e2e {
namespace {

using quarn::testing::modeOf;
using quarn::testing::readWhole;
using quarn::testing::TestServer;
using ::testing::StartsWith;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The expected texts of login and whoami are built from these fields, so a change here must be
// made there too.
constexpr char kInfo[] = R"({"version":"1.4.0","app_domain":"apps.example.test",)"
                         R"("caller":{"token_id":"tok_1","kind":"org","org":"acme"}})";

// One call and all it must produce. With outIsPrefix set, out is only the start of the expected
// standard output; err is compared whole in either case.
struct CallCase {
  std::vector<std::string> args;
  int status;
  std::string out;
  bool outIsPrefix;
  std::string err;
};

TEST(ProgramTest, StatusesAndStreams) {
  // A command line the program can't parse ends with 2, a command that was understood but failed
  // with 1. The usage hint names the deepest command that was recognised: "nope" points to 'quarn
  // --help', an extra word after version to 'quarn version --help'.
  std::vector<CallCase> cases = {
      {{}, 0, "Deploy and run apps on Quarn\n\nUsage:\n", true, ""},
      {{"version"}, 0, "quarn " QUARN_PROJECT_VERSION "\n", false, ""},
      {{"nope"},
       2,
       "",
       false,
       "Error: unknown command \"nope\" for \"quarn\"\nRun 'quarn --help' for usage.\n"},
      {{"version", "x"},
       2,
       "",
       false,
       "Error: unknown command \"x\" for \"quarn version\"\n"
       "Run 'quarn version --help' for usage.\n"},
      {{"auth", "login", "--nope"},
       2,
       "",
       false,
       "Error: unknown flag: --nope\nRun 'quarn auth login --help' for usage.\n"},
      {{"auth", "whoami"},
       1,
       "",
       false,
       "Error: no API URL is set. Run 'quarn auth login --api <url>' or set QUARN_API_URL\n"},
  };
  for (const CallCase& c : cases) {
    // A new Home for each case keeps settings from leaking between them; the whoami case needs a
    // home where no API URL was saved.
    Home home;
    Outcome o = run(c.args, home.vars());
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.status, c.status) << name << ": " << o.err;
    if (c.outIsPrefix) {
      EXPECT_THAT(o.out, StartsWith(c.out)) << name;
    } else {
      EXPECT_EQ(o.out, c.out) << name;
    }
    EXPECT_EQ(o.err, c.err) << name;
  }
}

TEST(ProgramTest, LoginWhoamiLogout) {
  TestServer server;
  server.answerJSON("GET", "/v1/info", 200, kInfo);
  Home home;

  // The token comes from standard input with a line end, which must not reach the settings file
  // compared below.
  Outcome login = run({"auth", "login", "--api", server.url()}, home.vars(), "sekrit-token\n");
  ASSERT_EQ(login.status, 0) << login.err;
  EXPECT_EQ(login.out, "Logged in to " + server.url() + " as org token for organisation acme\n");
  EXPECT_EQ(login.err, "");  // a pipe is no terminal: no prompt
  EXPECT_EQ(readWhole(home.settingsFile()),
            "api_url = '" + server.url() + "'\ntoken = 'sekrit-token'\n");
  if (!underWine()) {
    EXPECT_EQ(modeOf(home.settingsFile()), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(modeOf(fs::path(home.settingsFile()).parent_path().string()), fs::perms::owner_all);
  }

  Outcome whoami = run({"auth", "whoami"}, home.vars());
  ASSERT_EQ(whoami.status, 0) << whoami.err;
  EXPECT_EQ(whoami.out, "API:     " + server.url() +
                            " (version 1.4.0)\nToken:   tok_1\nKind:    org\nOrg:     acme\n");
  // The last request is the one whoami made. home.vars() holds no token, so this one can only come
  // from the settings file.
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sekrit-token");
  EXPECT_EQ(server.requests().back().header("User-Agent"), "quarn/" QUARN_PROJECT_VERSION);

  // The variable goes into a copy, so the second logout below runs without it.
  auto vars = home.vars();
  vars["QUARN_TOKEN"] = "env-token";
  Outcome logout = run({"auth", "logout"}, vars);
  EXPECT_EQ(logout.status, 0);
  EXPECT_EQ(logout.out, "Logged out. The token was removed from the settings file.\n");
  EXPECT_EQ(logout.err, "QUARN_TOKEN is still set in your environment and will keep being used.\n");
  // Logout empties the token but keeps the API URL, so the file still exists. The second logout
  // must treat the empty token as none saved.
  EXPECT_EQ(readWhole(home.settingsFile()), "api_url = '" + server.url() + "'\ntoken = ''\n");

  Outcome again = run({"auth", "logout"}, home.vars());
  EXPECT_EQ(again.out, "No saved token.\n");
}

TEST(ProgramTest, LoginNarrowsAReadableSettingsFile) {
  TestServer server;
  server.answerJSON("GET", "/v1/info", 200, kInfo);
  Home home;
  // The file must exist with wide permissions before login runs; otherwise the test would only
  // show which mode a new file gets.
  std::string file = home.dir().write(".config/quarn/config.toml", "token = 'old'\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  // This token has no line end: the end of the input finishes it as well.
  Outcome o = run({"auth", "login", "--api", server.url()}, home.vars(), "new");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(modeOf(file), fs::perms::owner_read | fs::perms::owner_write);
  // Nothing but the settings file is left beside it.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(fs::path(file).parent_path()), fs::directory_iterator()),
      1);
}

TEST(ProgramTest, ApiErrorEndsWithStatusOne) {
  TestServer server;
  server.answerJSON("GET", "/v1/info", 401, R"({"title":"Unauthorized","detail":"token revoked"})");
  Home home;
  auto vars = home.vars();
  vars["QUARN_API_URL"] = server.url();
  vars["QUARN_TOKEN"] = "t";
  Outcome o = run({"auth", "whoami"}, vars);
  // The message is taken from the answer's detail, not its title, with the HTTP status added.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Error: token revoked (HTTP 401)\n");
}

TEST(ProgramOnTerminalTest, LoginDoesNotShowTheTypedToken) {
  TestServer server;
  server.answerJSON("GET", "/v1/info", 200, kInfo);
  Home home;
  // The Enter key sends a carriage return, so the typed text ends in \r and not \n. The terminal
  // in turn writes each line end of the program as \r\n, which is why the expected screen text
  // below has both.
  Outcome o = runOnTerminal({"auth", "login", "--api", server.url()}, home.vars(),
                            "Token: ", "typed-secret\r");
  ASSERT_FALSE(o.timedOut) << o.out;
  EXPECT_EQ(o.status, 0) << o.out;
  // The screen shows the prompt, the end of the line and the result; never the token.
  EXPECT_EQ(o.out,
            "Token: \r\nLogged in to " + server.url() + " as org token for organisation acme\r\n");
  EXPECT_EQ(readWhole(home.settingsFile()),
            "api_url = '" + server.url() + "'\ntoken = 'typed-secret'\n");
}

TEST(InterruptTest, CtrlCCancelsAWaitingRequest) {
  // No answer comes from this server, so the command stays in its request until the interrupt ends
  // it.
  SilentServer server;
  Home home;
  auto vars = home.vars();
  vars["QUARN_API_URL"] = server.url();
  vars["QUARN_TOKEN"] = "t";

  // Standard error is held full, so the command cannot end before the test
  // has read it: no interrupt can arrive after the program stopped handling
  // them.
  Process quarn({"auth", "whoami"}, vars, "", Process::ErrorOutput::Held);
  // Once the server has the request, the command is waiting for the answer.
  ASSERT_TRUE(server.waitForRequest(20s)) << "the request never arrived";
  auto sent = std::chrono::steady_clock::now();
  quarn.interrupt();
  // The connection is dropped once the interrupt has cancelled the request.
  ASSERT_TRUE(server.waitForHangUp(20s)) << "the request was not cancelled";
  // A further interrupt while the command winds down is swallowed.
  quarn.interrupt();
  // The 30 seconds count from the start of the process, not from this call. Reading here also
  // empties the held standard error, which lets the program write its message and end.
  Outcome o = quarn.wait(30s);
  auto took = std::chrono::steady_clock::now() - sent;

  EXPECT_FALSE(o.timedOut);
  // A program that SIGINT had killed would show signal 2 and status -1. Signal 0 with status 1
  // proves that it handled the interrupt and ended by itself.
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Error: calling GET /v1/info: context canceled\n");
  EXPECT_LT(took, 3s);
}

}  // namespace
}  // namespace quarn::e2e
