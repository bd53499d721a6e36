// Text from the server reaches the terminal shown, never as control
// characters it would obey, whichever way a command prints it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "case_name.h"
#include "cli/cli_fixture.h"
#include "e2e/test_server.h"

namespace quarn::cli {
namespace {

using quarn::testing::CliFixture;
using quarn::testing::TestServer;
using ::testing::HasSubstr;

// What a terminal would act on: C0 controls other than tab and line feed,
// DEL, C1 controls and bytes that are not UTF-8.
bool holdsControls(std::string_view s) {
  // Checked first so that the loop below decodes only well-formed text.
  if (!validUtf8(s)) return true;
  for (size_t i = 0; i < s.size();) {
    size_t len;
    char32_t c = decodeRune(s, i, len);
    // Tests decoded characters, not bytes. The character 日 is E6 97 A5 in UTF-8, and its middle
    // byte 97 would fall in the C1 range if bytes were compared. The second range starts at 7F, so
    // it takes in DEL as well.
    if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F)) return true;
    i += len;
  }
  return false;
}

// The single answer the test server is given for a case: the request it matches and the reply it
// sends.
struct Route {
  std::string method, path;
  int status;
  std::string contentType;
  std::string body;
};

// One command whose answer holds control characters in some field. The status is the exit status
// of the command, apart from the HTTP status in the route.
struct ShownCase {
  std::string name;
  std::vector<std::string> args;
  Route route;
  int status;
  std::string out;  // a part of standard output
  std::string err;  // all of standard error
};

// GoogleTest finds this by argument type and prints the name of a failing case instead of a dump
// of its bytes.
void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

class ServerTextTest : public ::testing::Test {
 protected:
  CliFixture fx;
  TestServer server;

  void SetUp() override {
    // The commands look up both values in fx.vars through the Env callback, so no login and no
    // settings file is needed. They must be set before run() is called.
    fx.vars["QUARN_API_URL"] = server.url();
    fx.vars["QUARN_TOKEN"] = "tok";
  }
};

// Adds the parameter to the shared fixture. Tests without one, such as the JSON test at the end,
// use the base class directly.
class ServerText : public ServerTextTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ServerText, IsShownNotObeyed) {
  const ShownCase& c = GetParam();
  // The answer has to be in place before the command runs, because run() returns only when the
  // command has finished.
  server.answer(c.route.method, c.route.path, c.route.status, c.route.body,
                {{"Content-Type", c.route.contentType}});
  auto r = fx.run(c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  // An empty part matches any output, so cases that leave it empty constrain standard output only
  // through the control check below.
  EXPECT_THAT(r.out, HasSubstr(c.out));
  EXPECT_EQ(r.err, c.err);
  // Applied to the whole of both streams, so a control character outside the expected part also
  // fails the case. quote() is used for the failure message in place of the raw text.
  EXPECT_FALSE(holdsControls(r.out)) << quote(r.out);
  EXPECT_FALSE(holdsControls(r.err)) << quote(r.err);
}

const std::string kJSON = "application/json";

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerText,
    ::testing::Values(
        ShownCase{"TableCell",
                  {"apps", "list"},
                  {"GET", "/v1/apps", 200, kJSON,
                   R"({"apps":[{"name":"web\u001b[2J","org":"acme","hostname":"h"}]})"},
                  0,
                  "NAME        ORG   HOSTNAME  RELEASE  CREATED\n"
                  "web\\x1b[2J  acme  h         -        -\n",
                  ""},
        ShownCase{"Sentence",
                  {"apps", "create", "web", "--org", "acme"},
                  {"POST", "/v1/apps", 201, kJSON,
                   R"({"name":"web","org":"acme","hostname":"web.apps\u0007.test\r"})"},
                  0,
                  "It will be served on web.apps\\x07.test\\x0d\n",
                  ""},
        ShownCase{"Report",
                  {"status", "-a", "web"},
                  {"GET", "/v1/apps/web/status", 200, kJSON,
                   R"({"app":{"name":"web","org":"acme","hostname":"h"},"deployment":)"
                   R"({"id":"d-1","state":"failed","release":2,"message":"\u009b2Jgone"}})"},
                  0,
                  "Deployment:  failed, release v2, d-1: \\u009b2Jgone\n",
                  ""},
        ShownCase{"FollowedEvent",
                  {"restart", "-a", "web"},
                  {"POST", "/v1/apps/web/restart", 200, kJSON,
                   R"({"id":"d-1","release":4,"state":"succeeded","events":[)"
                   R"({"time":"2026-12-15T14:03:09Z","message":"\u001b[31mstarted"}]})"},
                  0,
                  "  \\x1b[31mstarted\n",
                  ""},
        ShownCase{"Whoami",
                  {"auth", "whoami"},
                  {"GET", "/v1/info", 200, kJSON,
                   R"({"version":"1\u001b[8m","caller":{"token_id":"t\u001b[0m","kind":"org"}})"},
                  0,
                  "(version 1\\x1b[8m)\nToken:   t\\x1b[0m\n",
                  ""},
        ShownCase{"ProblemDetail",
                  {"apps", "list"},
                  {"GET", "/v1/apps", 500, kJSON,
                   R"({"detail":"db \u001b]0;owned\u0007 down","errors":[{"message":"retry\r"}]})"},
                  1,
                  "",
                  "Error: db \\x1b]0;owned\\x07 down (HTTP 500)\n  retry\\x0d\n"},
        ShownCase{"PlainTextProblem",
                  {"apps", "list"},
                  {"GET", "/v1/apps", 502, "text/plain", "bad \x1b[5m gateway \xff"},
                  1,
                  "",
                  "Error: bad \\x1b[5m gateway \\xff (HTTP 502)\n"},
        ShownCase{"FailedDeployment",
                  {"restart", "-a", "web"},
                  {"POST", "/v1/apps/web/restart", 200, kJSON,
                   R"({"id":"d-1","release":4,"state":"failed","message":"\u001b[1Anope"})"},
                  1,
                  "Restarting web on release v4 (deployment d-1)\n",
                  "Error: deployment d-1 failed: \\x1b[1Anope\n"}),
    quarn::testing::NamedCase());

// With --json the output is data for another program, so the \x notation of the tables must not
// appear in it. The expected text has DEL and U+009B as real characters, for which holdsControls
// returns true, so this case cannot join the table above.
TEST_F(ServerTextTest, JsonKeepsItsOwnEscapes) {
  server.answerJSON("GET", "/v1/apps", 200,
                    R"({"apps":[{"name":"web\u001b[2J\u007f\u009b","org":"acme"}]})");
  auto r = fx.run({"apps", "list", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The control characters below U+0020 travel as JSON escapes; DEL and the
  // C1 controls are no JSON escapes, so they stay the characters they are.
  EXPECT_THAT(r.out, HasSubstr("\"name\": \"web\\u001b[2J\x7f\xc2\x9b\""));
}

}  // namespace
}  // namespace quarn::cli
