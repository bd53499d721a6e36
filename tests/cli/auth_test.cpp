/*
 * Runs the login, whoami and logout commands in-process against a local HTTP server and compares
 * exit status, both streams, the requests sent and the settings file left behind. Login reads a
 * token from standard input, checks it with GET /v1/info and writes the file only after the API
 * accepts it; whoami reads URL and token back, with environment variables ahead of the file;
 * logout works on the file alone. Later tests cover how a command picks its organisation and the
 * billing warning that an API answer can trigger.
 */
#include "cli/auth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture.h"
#include "cli/settings.h"
#include "e2e/test_server.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

using quarn::testing::CliFixture;
using quarn::testing::readWhole;
using quarn::testing::TestServer;
using ::testing::StartsWith;

// The default answer of the info endpoint, for an org token. Tests that need another caller or an
// error register their own answer for the same path.
constexpr char kOrgInfo[] =
    R"({"version":"1.4.0","app_domain":"apps.example.test","registry":"reg.example.test",)"
    R"("caller":{"token_id":"tok_1","kind":"org","org":"acme"}})";

// The server records the requests it gets, so a test can also prove that nothing was sent. Each
// test has its own server and its own settings folder.
class AuthCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { server.answerJSON("GET", "/v1/info", 200, kOrgInfo); }

  std::string saved() const { return readWhole(fx.settingsPath()); }
  // The path must stay the same as the one in CliFixture::settingsPath, or the commands would not
  // see what a test saves.
  void save(const std::string& content) const { fx.dir.write("quarn/config.toml", content); }

  TestServer server;
  CliFixture fx;
};

// The spaces, the tab and the line end around tok123 must be gone both from the Authorization
// header and from the saved file.
TEST_F(AuthCommandsTest, LoginChecksTheTokenAndSavesIt) {
  auto r = fx.run({"auth", "login", "--api", server.url()}, "  tok123 \t\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Logged in to " + server.url() + " as org token for organisation acme\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(saved(), "api_url = '" + server.url() + "'\ntoken = 'tok123'\n");

  auto requests = server.requests();
  // This has to stop the test when it fails, since the lines below index the first request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/v1/info");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok123");
  EXPECT_EQ(requests[0].header("User-Agent"), "quarn/" QUARN_PROJECT_VERSION);
}

TEST_F(AuthCommandsTest, LoginDescribesEveryKindOfCaller) {
  struct Case {
    std::string caller, description;
  };
  std::vector<Case> cases = {
      {R"({"token_id":"t","kind":"org","org":"acme"})", "org token for organisation acme"},
      {R"({"token_id":"t","kind":"app","org":"acme","app":"web"})", "app token for app web"},
      {R"({"token_id":"t","kind":"operator"})", "operator token"},
  };
  for (const Case& c : cases) {
    // A second answer for the same method and path takes the place of the one before, so each
    // round sees its own caller.
    server.answerJSON("GET", "/v1/info", 200, R"({"version":"1","caller":)" + c.caller + "}");
    auto r = fx.run({"auth", "login", "--api", server.url()}, "tok");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Logged in to " + server.url() + " as " + c.description + "\n");
  }
}

// The blanks and the slash stay in the message and in the file. The request still goes to /v1/info
// and not //v1/info, so the URL is tidied where it is used, not where it is stored.
TEST_F(AuthCommandsTest, LoginSavesTheUrlExactlyAsTyped) {
  std::string typed = " " + server.url() + "/ ";
  auto r = fx.run({"auth", "login", "--api", typed}, "tok");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Logged in to " + typed + " as org token for organisation acme\n");
  EXPECT_EQ(saved(), "api_url = '" + typed + "'\ntoken = 'tok'\n");
  EXPECT_EQ(server.requests().at(0).path, "/v1/info");
}

// The URL that must lose points at port 1, where nothing listens, so choosing the file over the
// environment would fail the login.
TEST_F(AuthCommandsTest, LoginTakesTheUrlFromEnvironmentThenFile) {
  fx.vars["QUARN_API_URL"] = server.url();
  save("api_url = 'http://127.0.0.1:1'\n");
  auto r = fx.run({"auth", "login"}, "tok");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(saved(), "api_url = '" + server.url() + "'\ntoken = 'tok'\n");

  // With the variable gone, the URL comes from the file and is written back unchanged, while the
  // old token is replaced.
  fx.vars.clear();
  save("api_url = '" + server.url() + "'\ntoken = 'old'\n");
  r = fx.run({"auth", "login"}, "tok2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(saved(), "api_url = '" + server.url() + "'\ntoken = 'tok2'\n");
}

TEST_F(AuthCommandsTest, LoginWithoutAnyUrlIsAUsageError) {
  const std::string want =
      "Error: no API URL. Pass --api <url>\nRun 'quarn auth login --help' for usage.\n";
  // No file, a file without a URL and a file that does not parse all end in the same message:
  // login does not report a broken settings file here, it only finds no URL in it. The empty
  // string stands for no file at all.
  for (std::string file : {"", "token = 'x'\n", "api_url = [broken\n"}) {
    std::filesystem::remove(fx.settingsPath());
    if (!file.empty()) save(file);
    auto r = fx.run({"auth", "login"}, "tok");
    EXPECT_EQ(r.status, 2) << file;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, want) << file;
  }
  EXPECT_TRUE(server.requests().empty());
}

// Only the first line counts. In the case with tok-c that line is blank, so login fails although a
// token follows on the next one. Unicode blanks such as U+00A0 and U+3000 are trimmed like ASCII
// ones, and a line made only of them counts as empty.
TEST_F(AuthCommandsTest, LoginReadsOneLineOnly) {
  struct Case {
    std::string input;
    int status;
    std::string token;  // saved token; empty: nothing saved
  };
  std::vector<Case> cases = {
      {"tok-a", 0, "tok-a"},
      {"tok-b\nsecond line\n", 0, "tok-b"},
      {"\n", 1, ""},
      {"", 1, ""},
      {"   \t \n tok-c\n", 1, ""},
      {"\u00a0tok-d\u3000\n", 0, "tok-d"},
      {"\u2003\u00a0\n", 1, ""},
  };
  for (const Case& c : cases) {
    // Removed before each round, so that the check for a missing file is not answered by the login
    // of an earlier case. Removing a file that is not there is no error.
    std::filesystem::remove(fx.settingsPath());
    auto r = fx.run({"auth", "login", "--api", server.url()}, c.input);
    EXPECT_EQ(r.status, c.status) << c.input;
    if (c.status == 0) {
      EXPECT_EQ(saved(), "api_url = '" + server.url() + "'\ntoken = '" + c.token + "'\n");
    } else {
      EXPECT_EQ(r.err,
                "Error: no token on standard input. Pipe it in, for example: echo $TOKEN | quarn "
                "auth login --api <url>\n");
      EXPECT_FALSE(std::filesystem::exists(fx.settingsPath()));
    }
  }
}

// The variable serves other commands, but login must take its token from standard input, even when
// that is empty.
TEST_F(AuthCommandsTest, LoginIgnoresQuarnTokenWhenNothingIsPiped) {
  fx.vars["QUARN_TOKEN"] = "from-env";
  auto r = fx.run({"auth", "login", "--api", server.url()}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(AuthCommandsTest, LoginPromptsOnATerminal) {
  fx.terminal = true;
  auto r = fx.run({"auth", "login", "--api", server.url()}, "tok\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The prompt is expected on standard error. Its capital T keeps it from matching the lower-case
  // search on the next line.
  EXPECT_THAT(r.err, StartsWith("Token: "));
  EXPECT_EQ(r.err.find("tok"), std::string::npos);  // the token itself is never printed
}

// The token is checked before anything is written, so a 401 leaves both the old URL and the old
// token. The message uses the `detail` of the answer rather than its `title`.
TEST_F(AuthCommandsTest, RefusedLoginLeavesTheFileAsItWas) {
  const std::string before = "api_url = 'https://old.example'\ntoken = 'old-token'\n";
  save(before);
  server.answerJSON("GET", "/v1/info", 401,
                    R"({"status":401,"title":"Unauthorized","detail":"token not valid"})");
  auto r = fx.run({"auth", "login", "--api", server.url()}, "bad");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: checking the token against " + server.url() + ": token not valid (HTTP 401)\n");
  EXPECT_EQ(saved(), before);
}

TEST_F(AuthCommandsTest, UnreachableApiIsAnOrdinaryError) {
  const std::string url = "http://127.0.0.1:1";  // nothing listens on port 1
  auto r = fx.run({"auth", "login", "--api", url}, "tok");
  EXPECT_EQ(r.status, 1);
  // Only the start is compared, because the reason for a failed connection is worded differently
  // from system to system.
  EXPECT_THAT(r.err,
              StartsWith("Error: checking the token against " + url + ": calling GET /v1/info: "));
  EXPECT_FALSE(std::filesystem::exists(fx.settingsPath()));
}

// The Token line shows the id the API returns, tok_1, and not the secret from the file, which
// appears only in the request header.
TEST_F(AuthCommandsTest, WhoamiShowsTheCaller) {
  save("api_url = '" + server.url() + "'\ntoken = 'tok'\n");
  auto r = fx.run({"auth", "whoami"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "API:     " + server.url() +
                       " (version 1.4.0)\n"
                       "Token:   tok_1\n"
                       "Kind:    org\n"
                       "Org:     acme\n");
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok");
}

// An operator token has neither organisation nor app, and their lines are dropped rather than
// printed empty. There is no settings file here: the two variables are enough.
TEST_F(AuthCommandsTest, WhoamiLeavesOutEmptyOrgAndApp) {
  server.answerJSON("GET", "/v1/info", 200,
                    R"({"version":"2","caller":{"token_id":"op","kind":"operator"}})");
  fx.vars = {{"QUARN_API_URL", server.url()}, {"QUARN_TOKEN", "t"}};
  auto r = fx.run({"auth", "whoami"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "API:     " + server.url() + " (version 2)\nToken:   op\nKind:    operator\n");

  server.answerJSON(
      "GET", "/v1/info", 200,
      R"({"version":"2","caller":{"token_id":"a","kind":"app","org":"o","app":"web"}})");
  r = fx.run({"auth", "whoami"});
  EXPECT_EQ(r.out, "API:     " + server.url() +
                       " (version 2)\nToken:   a\nKind:    app\nOrg:     o\nApp:     web\n");
}

// URL and token are looked up separately: the URL comes from the environment and the token still
// from the file. The URL is shown with its slash, while the request path has no double one.
TEST_F(AuthCommandsTest, WhoamiShowsTheEnvironmentsUrlAndToken) {
  save("api_url = 'http://127.0.0.1:1'\ntoken = 'file-token'\n");
  fx.vars["QUARN_API_URL"] = server.url() + "/";
  auto r = fx.run({"auth", "whoami"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("API:     " + server.url() + "/ (version 1.4.0)\n"));
  EXPECT_EQ(server.requests().at(0).path, "/v1/info");
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer file-token");
}

// Without a `detail` the title becomes the message. An API error is an ordinary one: status 1 and
// no second line pointing to --help, as a usage error would have.
TEST_F(AuthCommandsTest, WhoamiReportsApiErrorsWithoutTheHint) {
  fx.vars = {{"QUARN_API_URL", server.url()}, {"QUARN_TOKEN", "t"}};
  server.answerJSON("GET", "/v1/info", 403, R"({"title":"Forbidden"})");
  auto r = fx.run({"auth", "whoami"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Forbidden (HTTP 403)\n");
}

TEST_F(AuthCommandsTest, WhoamiWithAMalformedFile) {
  save("token = \n");
  auto r = fx.run({"auth", "whoami"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("Error: reading settings " + fx.settingsPath() + ": "));

  // With both values in the environment the same broken file no longer matters.
  fx.vars = {{"QUARN_API_URL", server.url()}, {"QUARN_TOKEN", "t"}};
  r = fx.run({"auth", "whoami"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Logout empties the token but keeps its key, and leaves the URL as it was typed. The second run
// takes the empty token as none saved and does not change the file.
TEST_F(AuthCommandsTest, LogoutKeepsTheUrlAndForgetsTheToken) {
  save("api_url = 'https://a.example/'\ntoken = 'tok'\n");
  auto first = fx.run({"auth", "logout"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "Logged out. The token was removed from the settings file.\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(saved(), "api_url = 'https://a.example/'\ntoken = ''\n");

  auto second = fx.run({"auth", "logout"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "No saved token.\n");
  EXPECT_EQ(saved(), "api_url = 'https://a.example/'\ntoken = ''\n");
}

TEST_F(AuthCommandsTest, LogoutWarnsAboutQuarnToken) {
  fx.vars["QUARN_TOKEN"] = "env";
  // With no file there is nothing to remove: no warning is given, and no settings file is created.
  auto none = fx.run({"auth", "logout"});
  EXPECT_EQ(none.out, "No saved token.\n");
  EXPECT_EQ(none.err, "");
  EXPECT_FALSE(std::filesystem::exists(fx.settingsPath()));

  save("api_url = 'u'\ntoken = 'tok'\n");
  auto r = fx.run({"auth", "logout"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Logged out. The token was removed from the settings file.\n");
  EXPECT_EQ(r.err, "QUARN_TOKEN is still set in your environment and will keep being used.\n");
}

// Unlike whoami, logout cannot get by on the two variables: its work is on the file, so a file
// that does not parse is an error.
TEST_F(AuthCommandsTest, LogoutReadsTheFileOnly) {
  save("api_url = [\n");
  fx.vars = {{"QUARN_API_URL", "u"}, {"QUARN_TOKEN", "t"}};
  auto r = fx.run({"auth", "logout"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("Error: reading settings "));
}

// Logout leaves the URL in place, so the second login needs no --api.
TEST_F(AuthCommandsTest, LoginAfterLogoutReusesTheUrl) {
  ASSERT_EQ(fx.run({"auth", "login", "--api", server.url()}, "tok").status, 0);
  ASSERT_EQ(fx.run({"auth", "logout"}).status, 0);
  auto r = fx.run({"auth", "login"}, "tok2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(saved(), "api_url = '" + server.url() + "'\ntoken = 'tok2'\n");
}

// Nothing is checked or saved when the token cannot be taken as it is.
TEST_F(AuthCommandsTest, LoginWithoutAUsableTokenSendsAndSavesNothing) {
  const std::string before = "api_url = 'https://old.example'\ntoken = 'old-token'\n";
  struct Case {
    std::string name;
    std::string input;
    bool cancel;
    std::string err;
  };
  // The first input holds a good token, so only the cancelled context can stop it. In the second,
  // the byte E9 is followed by an ASCII n, which no UTF-8 sequence allows.
  std::vector<Case> cases = {
      {"interrupted", "tok\n", true, "Error: context canceled\n"},
      {"not UTF-8", "tok\xe9n\n", false,
       "Error: the token on standard input is not valid UTF-8; copy it again from where it was "
       "made\n"},
  };
  for (const Case& c : cases) {
    // Written anew in each round, so a case that changed the file cannot affect the next one.
    save(before);
    sys::StringInput in(c.input);
    sys::Context ctx;
    if (c.cancel) ctx.cancel();
    auto r = fx.run(ctx, in, {"auth", "login", "--api", server.url()});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(saved(), before) << c.name;
  }
  // Checked once after the loop: neither case may have reached the server.
  EXPECT_TRUE(server.requests().empty());
}

// The settings file may be a link into a folder of dotfiles: login and logout
// change the file it points to, and the link stays.
TEST_F(AuthCommandsTest, LoginAndLogoutWriteThroughALinkedSettingsFile) {
  namespace fs = std::filesystem;
  std::string kept = fx.dir.write("dotfiles/quarn.toml", "api_url = 'u'\ntoken = 'old'\n");
  // The folder that is to hold the link must exist first. The link's target is relative to that
  // folder, not to the working directory, hence the leading `..`.
  fs::create_directories(fs::path(fx.settingsPath()).parent_path());
  if (!quarn::testing::makeSymlink("../dotfiles/quarn.toml", fx.settingsPath())) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }

  auto login = fx.run({"auth", "login", "--api", server.url()}, "new-token\n");
  ASSERT_EQ(login.status, 0) << login.err;
  EXPECT_TRUE(fs::is_symlink(fx.settingsPath()));
  EXPECT_EQ(readWhole(kept), "api_url = '" + server.url() + "'\ntoken = 'new-token'\n");
  // fs::status follows links, so this is the mode of the real file; 0600 lets only its owner read
  // and write the token.
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::mask, quarn::testing::shownMode(0600));

  auto logout = fx.run({"auth", "logout"});
  ASSERT_EQ(logout.status, 0) << logout.err;
  EXPECT_EQ(logout.out, "Logged out. The token was removed from the settings file.\n");
  EXPECT_TRUE(fs::is_symlink(fx.settingsPath()));
  EXPECT_EQ(readWhole(kept), "api_url = '" + server.url() + "'\ntoken = ''\n");
  // Neither folder keeps a copy of the token.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(kept).parent_path()), {}), 1);
  // The one entry is the link itself; a temporary file left behind by a write would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(fx.settingsPath()).parent_path()), {}),
            1);
}

class OrgOrCallerTest : public AuthCommandsTest {
 protected:
  // Calls orgOrCaller from inside a running `billing` command, because a usage error names the
  // path of the command it is given. URL and token go straight to clientFor, so no variables or
  // settings are needed. `picked` starts as an error, which remains if the body is never reached
  // or no client can be made; an error from orgOrCaller itself is returned to the test and does
  // not fail the run.
  Result<std::string> pick(const std::string& org) {
    sys::StringInput in;
    sys::StringOutput out, err;
    Env env = fx.env(in, out, err);
    cmdline::Command root("quarn", "root");
    cmdline::Command& billing =
        root.addCommand(std::make_unique<cmdline::Command>("billing", "billing"));
    sys::Context ctx;
    Result<std::string> picked = fail(Error::plain("command did not run"));
    billing.run = [&](cmdline::Command& self, const std::vector<std::string>&) -> Status {
      auto c = clientFor(env, server.url(), "t");
      if (!c) return fail(c.error());
      picked = orgOrCaller(self, *c, org);
      return {};
    };
    Status st = root.execute(ctx, {"billing"});
    EXPECT_TRUE(st) << st.error().text();
    return picked;
  }
};

// An organisation given by name is taken as it is, without asking the API whether it exists.
TEST_F(OrgOrCallerTest, GivenOrgNeedsNoRequest) {
  auto org = pick("given");
  ASSERT_TRUE(org) << org.error().text();
  EXPECT_EQ(*org, "given");
  EXPECT_TRUE(server.requests().empty());
}

// An empty string means that none was given, so one request asks whom the token belongs to.
TEST_F(OrgOrCallerTest, TheTokensOrgOtherwise) {
  auto org = pick("");
  ASSERT_TRUE(org) << org.error().text();
  EXPECT_EQ(*org, "acme");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(OrgOrCallerTest, ATokenWithoutOrgIsAUsageError) {
  server.answerJSON("GET", "/v1/info", 200,
                    R"({"version":"1","caller":{"token_id":"op","kind":"operator"}})");
  auto org = pick("");
  ASSERT_FALSE(org);
  EXPECT_TRUE(org.error().isUsage());
  EXPECT_EQ(org.error().usagePath(), "quarn billing");
  EXPECT_EQ(org.error().text(), "this token belongs to no organisation; pass --org");
}

// The body is not JSON, so its plain text becomes the message, followed by the status. A failed
// lookup must not turn into the usage error about --org.
TEST_F(OrgOrCallerTest, ApiFailuresPassThrough) {
  server.answerJSON("GET", "/v1/info", 500, "database down");
  auto org = pick("");
  ASSERT_FALSE(org);
  EXPECT_FALSE(org.error().isUsage());
  EXPECT_EQ(org.error().text(), "database down (HTTP 500)");
}

// The notice comes from the Quarn-Billing response header, not from the body, and names the
// organisation given there.
TEST(BillingNoticeTest, EveryRunWarnsOnceWhateverTheAnswersSay) {
  TestServer server;
  server.answerJSON("GET", "/v1/info", 200,
                    R"({"version":"1","caller":{"token_id":"t1","kind":"org","org":"acme"}})",
                    {{"Quarn-Billing", "past_due; org=acme"}});
  CliFixture fx;
  fx.vars = {{"QUARN_API_URL", server.url()}, {"QUARN_TOKEN", "t"}};
  sys::StringInput in;
  sys::StringOutput out, err;
  Env env = fx.env(in, out, err);
  sys::Context ctx;
  // Both runs use the same Env in the same process, so a notice remembered beyond one run would
  // leave the second without its warning. `err` is cleared each time so that the comparison covers
  // one run only.
  for (int run = 0; run < 2; ++run) {
    err.clear();
    EXPECT_EQ(cli::Run(ctx, env, {"auth", "whoami"}), 0);
    EXPECT_EQ(err.str(), "warning: acme has an unpaid invoice. Run quarn billing portal.\n");
  }
}

}  // namespace
}  // namespace quarn::cli
