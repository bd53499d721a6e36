/*
 * Tests the commands that act on an app's releases: rollback, restart, scale and the list of
 * releases. The first group checks that bad arguments are refused before the app is resolved or
 * the server is asked. The others give the test server a prepared answer, run one command line,
 * and compare the request body sent and the text printed. Commands that start a deployment take
 * the release number they print from the server's answer, so the expected lines follow the number
 * given to deploymentJSON.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "case_name.h"
#include "deploy/deploy_fixture.h"

namespace quarn::cli {
namespace {

using quarn::testing::DeployFixture;
using ::testing::HasSubstr;

// A command line that must be refused, with the whole error text; the name becomes part of the
// test's name.
struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  std::string err;
};

class ReleaseUsageErrors : public ::testing::TestWithParam<UsageCase> {};

// Argument checks come before the app is resolved: no -a and no quarn.toml
// here, yet the argument error is what is reported.
TEST_P(ReleaseUsageErrors, ComeBeforeTheAppIsResolved) {
  DeployFixture fx;
  auto r = fx.run(GetParam().args);
  // Status 2 marks a usage error, and the hint in the text names the exact subcommand.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, GetParam().err);
  // Nothing may reach the server, even though the fixture has set a URL and a token.
  EXPECT_TRUE(fx.server.requests().empty());
}

// A version is a whole number above zero with at most one "v" in front, so "v", "0", "vv3" and
// "3.1" are all refused. The two cases with -1 differ in where they fail: after "--" it is an
// ordinary argument and the count check rejects it, while without "--" it is read as a shorthand
// flag and never gets that far. For sizes, "1.5gb" fails because fractions are not accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseUsageErrors,
    ::testing::Values(UsageCase{"RollbackLetterOnly",
                                {"rollback", "v"},
                                "Error: release version \"v\" must be a number like 3\n"
                                "Run 'quarn rollback --help' for usage.\n"},
                      UsageCase{"RollbackZero",
                                {"rollback", "0"},
                                "Error: release version \"0\" must be a number like 3\n"
                                "Run 'quarn rollback --help' for usage.\n"},
                      UsageCase{"RollbackTwoLetters",
                                {"rollback", "vv3"},
                                "Error: release version \"vv3\" must be a number like 3\n"
                                "Run 'quarn rollback --help' for usage.\n"},
                      UsageCase{"RollbackFraction",
                                {"rollback", "3.1"},
                                "Error: release version \"3.1\" must be a number like 3\n"
                                "Run 'quarn rollback --help' for usage.\n"},
                      UsageCase{"RollbackTwoVersions",
                                {"rollback", "3", "4"},
                                "Error: accepts at most 1 arg(s), received 2\n"
                                "Run 'quarn rollback --help' for usage.\n"},
                      UsageCase{"ScaleCountWord",
                                {"scale", "count", "two"},
                                "Error: count \"two\" must be a whole number, 0 or more\n"
                                "Run 'quarn scale count --help' for usage.\n"},
                      UsageCase{"ScaleCountNegativeAfterDashes",
                                {"scale", "count", "--", "-1"},
                                "Error: count \"-1\" must be a whole number, 0 or more\n"
                                "Run 'quarn scale count --help' for usage.\n"},
                      UsageCase{"ScaleCountNegativeAsFlag",
                                {"scale", "count", "-1"},
                                "Error: unknown shorthand flag: '1' in -1\n"
                                "Run 'quarn scale count --help' for usage.\n"},
                      UsageCase{"ScaleMemoryFraction",
                                {"scale", "memory", "1.5gb"},
                                "Error: \"1.5gb\" is not a size like 256mb or 1gb\n"
                                "Run 'quarn scale memory --help' for usage.\n"},
                      UsageCase{"ScaleUnknown",
                                {"scale", "bogus"},
                                "Error: unknown command \"bogus\" for \"quarn scale\"\n"
                                "Run 'quarn scale --help' for usage.\n"},
                      UsageCase{"RestartArgument",
                                {"restart", "now"},
                                "Error: unknown command \"now\" for \"quarn restart\"\n"
                                "Run 'quarn restart --help' for usage.\n"}),
    quarn::testing::NamedCase());

class ReleaseCommandTest : public ::testing::Test {
 protected:
  DeployFixture fx;

  nlohmann::json lastBody(const std::string& path) {
    for (const auto& r : fx.server.requests()) {
      if (r.path == path) return r.body.empty() ? nlohmann::json() : nlohmann::json::parse(r.body);
    }
    ADD_FAILURE() << "no request for " << path;
    return {};
  }
};

// "v3" and "3" must produce the same request, with the version as a number. With no version the
// body is an empty object, so the choice of the release is left to the server, and the start line
// describes the target in words because its number is not known.
TEST_F(ReleaseCommandTest, RollbackTargets) {
  struct Case {
    std::vector<std::string> args;
    std::string body;
    std::string startLine;
  };
  for (const Case& c :
       {Case{{"rollback", "v3", "-a", "web"},
             R"({"version":3})",
             "Rolling web back to v3 as release v5 (deployment d-9)\n"},
        Case{{"rollback", "3", "-a", "web"},
             R"({"version":3})",
             "Rolling web back to v3 as release v5 (deployment d-9)\n"},
        Case{{"rollback", "-a", "web"},
             "{}",
             "Rolling web back to the release before the live one as release v5 (deployment "
             "d-9)\n"}}) {
    // A new fixture for each case makes request 0 the one sent by this case.
    DeployFixture local;
    // The new release is 5 while the target is 3: a rollback makes a new release and does not move
    // back to the old number. The state is already "succeeded", so the closing line follows
    // without a poll.
    local.server.answerJSON("POST", "/v1/apps/web/rollback", 201,
                            DeployFixture::deploymentJSON("succeeded", 5));
    auto r = local.run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared as text, so extra fields or different spacing would fail too.
    EXPECT_EQ(local.server.requests().at(0).body, c.body);
    EXPECT_THAT(r.out, ::testing::StartsWith(c.startLine));
    EXPECT_THAT(r.out, ::testing::EndsWith("Release v5 of web is live.\n"));
  }
}

TEST_F(ReleaseCommandTest, RestartDetached) {
  // The answer is "running" with release 7. Detached, the command prints that number and ends
  // without waiting.
  fx.server.answerJSON("POST", "/v1/apps/web/restart", 201,
                       DeployFixture::deploymentJSON("running", 7));
  auto r = fx.run({"restart", "-a", "web", "--detach"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Restarting web on release v7 (deployment d-9)\n"
            "Not waiting. Follow it with 'quarn status -a web'.\n");
  auto req = fx.server.requests().at(0);
  // A restart has nothing to say beyond its path, so the request has no body, and no content type
  // may be announced for it either.
  EXPECT_EQ(req.body, "");
  EXPECT_EQ(req.header("Content-Type"), "");
}

// Each scale command sends the one field it changes. Sending the other as well would let a change
// of the count overwrite the memory size, or the reverse.
TEST_F(ReleaseCommandTest, ScaleSendsOnlyWhatChanges) {
  struct Case {
    std::vector<std::string> args;
    std::string body;
    std::string startLine;
  };
  // Zero is a valid count and must be sent as 0, not dropped as if it were unset. Sizes are
  // brought to one form before they are sent and printed: a bare 512 is read as megabytes and
  // becomes 512mb, and 1024m becomes 1gb because it is a whole number of gigabytes.
  for (const Case& c : {Case{{"scale", "count", "0", "-a", "web", "--detach"},
                             R"({"count":0})",
                             "Scaling web to 0 instances as release v2 (deployment d-9)\n"},
                        Case{{"scale", "memory", "512", "-a", "web", "--detach"},
                             R"({"memory":"512mb"})",
                             "Setting memory of web to 512mb as release v2 (deployment d-9)\n"},
                        Case{{"scale", "memory", "1024m", "-a", "web", "--detach"},
                             R"({"memory":"1gb"})",
                             "Setting memory of web to 1gb as release v2 (deployment d-9)\n"}}) {
    // Each case needs its own server, since the check below looks at the first request recorded.
    DeployFixture local;
    local.server.answerJSON("POST", "/v1/apps/web/scale", 201,
                            DeployFixture::deploymentJSON("running", 2));
    auto r = local.run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(local.server.requests().at(0).body, c.body);
    EXPECT_THAT(r.out, ::testing::StartsWith(c.startLine));
  }
}

TEST_F(ReleaseCommandTest, ReleasesTableAndJson) {
  // The two releases cover two ways of having no creation time: r2 has the zero time of year 1,
  // and r1 leaves the field out. r1 also has a field "extra" that the client does not know.
  fx.server.answerJSON(
      "GET", "/v1/apps/web/releases", 200,
      R"({"releases":[{"id":"r2","app":"web","version":2,"image":"reg/web:b","status":"active",)"
      R"("created_at":"0001-01-01T00:00:00Z","created_by":"ci"},)"
      R"({"id":"r1","app":"web","version":1,"image":"reg/web:a","status":"superseded",)"
      R"("created_by":"someone","extra":true}]})");
  auto table = fx.run({"releases", "-a", "web"});
  ASSERT_EQ(table.status, 0) << table.err;
  // Both kinds of missing time are shown as "-". A column is as wide as its longest cell plus two
  // spaces: "superseded" has 10 characters, so IMAGE starts 12 characters after STATUS. The rows
  // keep the server's order, newest first here.
  EXPECT_EQ(table.out,
            "VERSION  STATUS      IMAGE      CREATED BY  CREATED\n"
            "v2       active      reg/web:b  ci          -\n"
            "v1       superseded  reg/web:a  someone     -\n");

  // The same answer printed as JSON. It is written anew from the fields the client knows, indented
  // by two spaces, so "extra" is lost on the way; it is not a copy of the server's text.
  auto json = fx.run({"releases", "-a", "web", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_THAT(json.out, ::testing::StartsWith("{\n  \"releases\": [\n    {\n      \"id\": \"r2\""));
  EXPECT_THAT(json.out, ::testing::Not(HasSubstr("extra")));
  // The table must not be mixed into the JSON, or a program reading the output could not parse it.
  EXPECT_THAT(json.out, ::testing::Not(HasSubstr("VERSION")));
}

TEST_F(ReleaseCommandTest, NoReleasesPrintsOnlyTheHeader) {
  // An empty list is a normal result with status 0, not an error.
  fx.server.answerJSON("GET", "/v1/apps/web/releases", 200, R"({"releases":[]})");
  auto r = fx.run({"releases", "-a", "web"});
  ASSERT_EQ(r.status, 0) << r.err;
  // With no rows, the header cells alone set the column widths, so just two spaces separate them.
  EXPECT_EQ(r.out, "VERSION  STATUS  IMAGE  CREATED BY  CREATED\n");
}

}  // namespace
}  // namespace quarn::cli
