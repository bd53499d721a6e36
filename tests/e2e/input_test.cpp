// What the program does with standard input that cannot be read, that never
// ends, or that is typed at a terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"
#include "e2e/test_server.h"

namespace quarn::e2e {
namespace {

using quarn::testing::TestServer;
using namespace std::chrono_literals;

// The three commands that read a secret from standard input, each against a
// server that would accept it.
struct Reader {
  std::string name;
  std::vector<std::string> args;
  // What the failed read is wrapped in.
  std::string reading;
  std::string prompt;
};

// Sets up a server that would say yes to each command and an empty home, so that a test can tell a
// refusal by the program from one by the server. The failure tests run all entries of `readers`
// through varsFor and finish with expectNothingDone.
class InputTest : public ::testing::Test {
 protected:
  // Runs before each test with a new fixture, so requests recorded and settings saved by one test
  // are not seen by the next. The readers are built here because the login arguments need the
  // server's address, which is known only once it listens.
  void SetUp() override {
    server.answerJSON("GET", "/v1/info", 200,
                      R"({"version":"1.4.0","caller":{"token_id":"tok_1","kind":"org"}})");
    server.answerJSON("POST", "/v1/apps/web/secrets", 200, R"({"secrets":[]})");
    server.answerJSON("PATCH", "/v1/orgs/acme/alerts", 200,
                      R"({"org":"acme","emails":[],"webhook":"hooks.example.com …/xyz"})");
    vars = home.vars();
    readers = {
        {"secrets",
         {"secrets", "set", "-a", "web", "DB=-"},
         "reading DB from standard input",
         "Value of DB: "},
        {"login",
         {"auth", "login", "--api", server.url()},
         "reading the token from standard input",
         "Token: "},
        {"notify",
         {"orgs", "notify", "acme", "--webhook", "-"},
         "reading the webhook URL from standard input",
         "Webhook URL: "},
    };
  }

  // Login gets the address from --api and its token from standard input, so its environment stays
  // without both. The other commands need them from the environment, or they could fail for lack
  // of a login before they read anything.
  std::map<std::string, std::string> varsFor(const Reader& r) const {
    auto v = vars;
    if (r.name != "login") {
      v["QUARN_API_URL"] = server.url();
      v["QUARN_TOKEN"] = "t";
    }
    return v;
  }

  // Nothing reached the server and no settings were saved.
  void expectNothingDone(const std::string& what) const {
    // The routes from SetUp would have accepted the command, so an empty list means that the
    // program stopped before it sent anything.
    EXPECT_TRUE(server.requests().empty()) << what;
    EXPECT_FALSE(std::filesystem::exists(home.settingsFile())) << what;
  }

  TestServer server;
  Home home;
  // The environment all commands start from. varsFor works on a copy, so what it adds for one
  // reader does not leak into the next.
  std::map<std::string, std::string> vars;
  std::vector<Reader> readers;
};

TEST_F(InputTest, InputThatCannotBeReadIsAnError) {
  struct Case {
    std::string name;
    Input input;
    std::string error;
  };
  // Both inputs fail on the read itself and not with an end of file: a folder opens but cannot be
  // read, and a closed descriptor is no longer valid. The error texts are the ends of the expected
  // messages.
  std::vector<Case> cases = {
      {"a folder", {Input::Kind::Path, home.dir().path().string()}, "read: is a directory"},
      {"closed", {Input::Kind::Closed, ""}, "read: bad file descriptor"},
  };
  for (const Reader& reader : readers) {
    for (const Case& c : cases) {
      std::string what = reader.name + ", " + c.name;
      Outcome o = Process(reader.args, varsFor(reader), c.input).wait(20s);
      EXPECT_EQ(o.status, 1) << what;
      EXPECT_EQ(o.out, "") << what;
      // The whole text is compared. For login and the folder it is "Error: reading the token from
      // standard input: read: is a directory" and a line end.
      EXPECT_EQ(o.err, "Error: " + reader.reading + ": " + c.error + "\n") << what;
      expectNothingDone(what);
    }
  }
}

TEST_F(InputTest, CtrlCEndsAWaitOnAPipeThatStaysOpen) {
  for (const Reader& reader : readers) {
    // The pipe gets no data and no end of file, so only the interrupt can end the read.
    Process quarn(reader.args, varsFor(reader), Input{Input::Kind::OpenPipe, ""});
    // An interrupt sent earlier could arrive while the program still starts, and the test would
    // then not cover a wait on input.
    ASSERT_TRUE(quarn.waitUntilWaiting(20s)) << reader.name;
    quarn.interrupt();
    Outcome o = quarn.wait(30s);
    EXPECT_FALSE(o.timedOut) << reader.name;
    // Together with status 1 this shows that the program handled the interrupt and exited by
    // itself, and was not ended by the signal.
    EXPECT_EQ(o.signal, 0) << reader.name;
    EXPECT_EQ(o.status, 1) << reader.name;
    EXPECT_EQ(o.out, "") << reader.name;
    EXPECT_EQ(o.err, "Error: context canceled\n") << reader.name;
    expectNothingDone(reader.name);
  }
}

TEST_F(InputTest, CtrlCEndsATerminalPrompt) {
  for (const Reader& reader : readers) {
    // The terminal turns Ctrl-C into SIGINT for the program.
    Outcome o = runOnTerminal(reader.args, varsFor(reader), reader.prompt, "\x03");
    EXPECT_FALSE(o.timedOut) << reader.name << ": " << o.out;
    EXPECT_EQ(o.status, 1) << reader.name;
    // Output and errors share the terminal, so both are in `out`, and the terminal shows each "\n"
    // as "\r\n". The first line end closes the prompt's line, so that the error starts on its own.
    EXPECT_EQ(o.out, reader.prompt + "\r\nError: context canceled\r\n") << reader.name;
    expectNothingDone(reader.name);
  }
}

TEST_F(InputTest, SecretsTypedAtATerminalAreNotShown) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string prompt;
    std::string result;
    std::string body;
  };
  std::vector<Case> cases = {
      {"secret",
       {"secrets", "set", "-a", "web", "DB=-"},
       "Value of DB: ",
       "Set DB on web\r\nThe app has no release yet, so the change applies on the first "
       "deploy.\r\n",
       R"({"values":{"DB":"typed-s3cret"}})"},
      {"webhook",
       {"orgs", "notify", "acme", "--webhook", "-"},
       "Webhook URL: ",
       "Alerts for acme go to:\r\n  Webhook:  hooks.example.com …/xyz\r\n",
       R"({"webhook":"typed-s3cret"})"},
  };
  // Neither case is a login, so both can share one environment with address and token.
  vars["QUARN_API_URL"] = server.url();
  vars["QUARN_TOKEN"] = "t";
  for (const Case& c : cases) {
    // Both cases use the same server, whose list keeps growing: the first starts at 0 and must end
    // at 1, the second goes from 1 to 2.
    size_t before = server.requests().size();
    // The Enter key sends "\r", which the terminal hands to the program as the end of the line.
    Outcome o = runOnTerminal(c.args, vars, c.prompt, "typed-s3cret\r");
    ASSERT_FALSE(o.timedOut) << c.name << ": " << o.out;
    EXPECT_EQ(o.status, 0) << c.name << ": " << o.out;
    // The prompt, the end of the line and the result; never the value.
    EXPECT_EQ(o.out, c.prompt + "\r\n" + c.result) << c.name;
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1) << c.name;
    // The value must arrive whole and without its line end, even though the terminal showed
    // nothing of it.
    EXPECT_EQ(requests.back().body, c.body) << c.name;
  }
}

}  // namespace
}  // namespace quarn::e2e
