/*
 * Runs the secrets subcommands set, unset and list through DeployFixture and compares exit status,
 * output and the JSON body that reached the test server. Tests that expect a request register the
 * server's answer first, then run the command, then read the recorded request. Usage mistakes must
 * exit with 2 and unusable input with 1, both before a request goes out. Tests that loop over
 * cases build a new fixture for each one, because recorded requests add up within a server.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "case_name.h"
#include "deploy/deploy_fixture.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

using quarn::testing::CliResult;
using quarn::testing::DeployFixture;
using ::testing::HasSubstr;
using ::testing::Not;

// `err` is the complete expected standard error, including the usage hint, and is compared
// exactly.
struct UsageCase {
  std::vector<std::string> args;
  std::string err;
};

class SecretUsageErrors : public ::testing::TestWithParam<UsageCase> {};

// Found before the app is resolved and before standard input is read; the
// messages never repeat a value.
TEST_P(SecretUsageErrors, NeverEchoAValue) {
  DeployFixture fx;
  auto r = fx.run(GetParam().args, "from-stdin");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, GetParam().err);
  // Also guards the table itself: an expected text that repeated the value would pass the
  // comparison above but fail here.
  EXPECT_THAT(r.err, Not(HasSubstr("hunter2")));
  EXPECT_TRUE(fx.server.requests().empty());
}

// The cases cover an empty name, a missing equals sign, a leading digit, two values from standard
// input and a hyphen in a name. With an empty name the message shows "=..." in place of what was
// typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecretUsageErrors,
    ::testing::Values(
        UsageCase{{"secrets", "set", "=hunter2"},
                  "Error: \"=...\" must be written NAME=VALUE\n"
                  "Run 'quarn secrets set --help' for usage.\n"},
        UsageCase{{"secrets", "set", "NOVALUE"},
                  "Error: \"NOVALUE\" must be written NAME=VALUE\n"
                  "Run 'quarn secrets set --help' for usage.\n"},
        UsageCase{{"secrets", "set", "1A=hunter2"},
                  "Error: secret name \"1A\" must be letters, digits and underscores, not "
                  "starting with a digit\nRun 'quarn secrets set --help' for usage.\n"},
        UsageCase{{"secrets", "set", "A=-", "B=-"},
                  "Error: only one value can be read from standard input\n"
                  "Run 'quarn secrets set --help' for usage.\n"},
        UsageCase{{"secrets", "set", "A=-", "MY-VAR=hunter2"},
                  "Error: secret name \"MY-VAR\" must be letters, digits and underscores, not "
                  "starting with a digit\nRun 'quarn secrets set --help' for usage.\n"}),
    quarn::testing::ArgsCase());

class SecretsTest : public ::testing::Test {
 protected:
  DeployFixture fx;

  // `deployment` is spliced in right after the array, so it must be empty or begin with a comma.
  // An empty one gives {"secrets":[]}, the answer for a change that started no deployment.
  void answerSet(const std::string& deployment) {
    fx.server.answerJSON("POST", "/v1/apps/web/secrets", 200,
                         R"({"secrets":[])" + deployment + "}");
  }
  // Reads the first request only; at(0) throws when nothing was sent, which fails the test.
  nlohmann::json sentBody() { return nlohmann::json::parse(fx.server.requests().at(0).body); }
};

TEST_F(SecretsTest, SetTwoSortedAndFollowTheDeployment) {
  answerSet(R"(,"deployment":)" + DeployFixture::deploymentJSON("succeeded", 6));
  // B is given twice and the later one wins. Its argument splits at the first equals sign, so
  // "B=3=x" yields the value "3=x".
  auto r = fx.run({"secrets", "set", "-a", "web", "B=2", "A=1", "B=3=x"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sentBody(), nlohmann::json::parse(R"({"values":{"A":"1","B":"3=x"}})"));
  // Only the start and the end are fixed, which leaves room for event lines between them.
  EXPECT_THAT(r.out,
              ::testing::StartsWith("Set A, B on web\n"
                                    "Deploying the change as release v6 (deployment d-9)\n"));
  EXPECT_THAT(r.out, ::testing::EndsWith("Release v6 of web is live.\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("3=x")));
}

TEST_F(SecretsTest, ValueFromStandardInputLosesOneLineEnd) {
  struct Case {
    std::string input;
    std::string value;
  };
  // "\r\n" counts as one line end, "\n\n" loses only its last newline, input without a line end
  // stays whole, and spaces around the value are kept.
  for (const Case& c : {Case{"s3cret\r\n", "s3cret"}, Case{"s3cret\n\n", "s3cret\n"},
                        Case{"s3cret", "s3cret"}, Case{" s3cret \n", " s3cret "}}) {
    DeployFixture local;
    local.server.answerJSON("POST", "/v1/apps/web/secrets", 200, R"({"secrets":[]})");
    auto r = local.run({"secrets", "set", "-a", "web", "--stage", "DB=-", "EMPTY="}, c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    auto body = nlohmann::json::parse(local.server.requests().at(0).body);
    EXPECT_EQ(body["values"]["DB"], c.value);
    // Nothing after the equals sign is a valid empty value, unlike a missing equals sign, which is
    // a usage error.
    EXPECT_EQ(body["values"]["EMPTY"], "");
    EXPECT_EQ(body["stage"], true);
    EXPECT_EQ(r.out, "Set DB, EMPTY on web\nStaged. The change applies on the next deploy.\n");
  }
}

// At a terminal a value ends with Enter: one line, typed without echo after
// a prompt, and what follows it is not part of the value.
TEST_F(SecretsTest, OnATerminalTheValueIsOneLineAfterAPrompt) {
  answerSet("");
  fx.terminal = true;
  auto r = fx.run({"secrets", "set", "-a", "web", "--stage", "DB=-"}, "s3cret\r\nmore\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The prompt goes to standard error. The newline after it ends the prompt's line, since the
  // typed Enter is not echoed.
  EXPECT_EQ(r.err, "Value of DB: \n");
  EXPECT_EQ(sentBody(), nlohmann::json::parse(R"({"values":{"DB":"s3cret"},"stage":true})"));
}

// Whatever goes wrong with the input, nothing is sent.
TEST_F(SecretsTest, InputThatCannotBeTakenSendsNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Each case brings its own way to run the command, because the failures come from different
    // places: the input stream, the context, the arguments or the bytes read.
    std::function<CliResult(DeployFixture&, const std::vector<std::string>&)> run;
    std::string err;
  };
  // Shared by both encoding cases: the text is the same whether the value came from the command
  // line or from standard input.
  const std::string notUtf8 =
      "Error: the value of DB is not valid UTF-8; encode binary values, for example with "
      "base64\n";
  std::vector<Case> cases = {
      {"failing input",
       {"DB=-"},
       [](DeployFixture& f, const std::vector<std::string>& args) {
         quarn::testing::FailingInput in;
         sys::Context ctx;
         return f.run(ctx, in, args);
       },
       "Error: reading DB from standard input: read: input error\n"},
      {"interrupted",
       {"DB=-"},
       [](DeployFixture& f, const std::vector<std::string>& args) {
         // The input is complete and valid, so only the canceled context can make this case fail.
         sys::StringInput in("s3cret\n");
         sys::Context ctx;
         ctx.cancel();
         return f.run(ctx, in, args);
       },
       "Error: context canceled\n"},
      {"stray byte on the command line",
       {"A=fine", "DB=ab\xff"},
       [](DeployFixture& f, const std::vector<std::string>& args) { return f.run(args); },
       notUtf8},
      {"cut sequence on standard input",
       {"DB=-"},
       [](DeployFixture& f, const std::vector<std::string>& args) {
         // The byte C3 opens a two-byte UTF-8 sequence, but the input line ends before the second
         // byte.
         return f.run(args, "caf\xc3\n");
       },
       notUtf8},
  };
  for (const Case& c : cases) {
    DeployFixture local;
    std::vector<std::string> args = {"secrets", "set", "-a", "web"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliResult r = c.run(local, args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    // In the command-line case A is valid and only DB is not, so this also shows that one bad
    // value holds back the whole set.
    EXPECT_TRUE(local.server.requests().empty()) << c.name;
  }
}

// The server's answer has no deployment, as with staging, but without --stage the command explains
// it by the missing release.
TEST_F(SecretsTest, AppWithoutReleaseAppliesOnFirstDeploy) {
  answerSet("");
  auto r = fx.run({"secrets", "set", "-a", "web", "A=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Set A on web\nThe app has no release yet, so the change applies on the first "
            "deploy.\n");
}

// Names go out and are printed as typed, B before A, whereas set sorts them. With --detach the
// running deployment is not polled, so no answer for a poll is registered.
TEST_F(SecretsTest, UnsetKeepsTheGivenOrder) {
  fx.server.answerJSON(
      "POST", "/v1/apps/web/secrets/unset", 200,
      R"({"secrets":[],"deployment":)" + DeployFixture::deploymentJSON("running", 8) + "}");
  auto r = fx.run({"secrets", "unset", "-a", "web", "B", "A", "--detach"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sentBody(), nlohmann::json::parse(R"({"names":["B","A"]})"));
  EXPECT_EQ(r.out,
            "Unset B, A on web\nDeploying the change as release v8 (deployment d-9)\n"
            "Not waiting. Follow it with 'quarn status -a web'.\n");
}

// The answer carries no update time, which the table shows as "-". Columns are as wide as their
// longest cell plus two spaces: the digests take 16 characters, so STAGED starts 18 after DIGEST.
TEST_F(SecretsTest, ListShowsStagedAsYes) {
  fx.server.answerJSON("GET", "/v1/apps/web/secrets", 200,
                       R"({"secrets":[{"name":"DB","digest":"0123456789abcdef","staged":true},)"
                       R"({"name":"KEY","digest":"fedcba9876543210","staged":false}]})");
  auto r = fx.run({"secrets", "list", "-a", "web"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME  DIGEST            STAGED  UPDATED\n"
            "DB    0123456789abcdef  yes     -\n"
            "KEY   fedcba9876543210  no      -\n");
}

}  // namespace
}  // namespace quarn::cli
