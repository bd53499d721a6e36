/*
 * Runs the apps commands in process and checks the exit status, both output streams and the HTTP
 * requests that reached the local server. Tests that get as far as the API script its answer
 * before the run and read server.requests() afterwards; where a command must stop earlier, that
 * list has to be empty. Usage errors end with status 2, later failures with status 1. The destroy
 * tests also choose whether standard input counts as a terminal, and look at what the run left
 * unread.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "appcmds/appcmds_fixture.h"
#include "base/text.h"
#include "case_name.h"

namespace quarn::cli {
namespace {

using quarn::testing::AppCmdsTest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A wrong call and the complete text expected on standard error.
struct UsageCase {
  std::vector<std::string> args;
  std::string err;
};

// GoogleTest finds this by its parameter type, so it has to stay in the namespace of UsageCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << join(c.args, " ");
}

class AppsUsage : public AppCmdsTest, public ::testing::WithParamInterface<UsageCase> {};

// No settings at all: a wrong call is reported before the client is made.
TEST_P(AppsUsage, IsReportedBeforeAnythingElse) {
  // Takes away the API URL and token that SetUp provided. If the client were made first, the run
  // would complain about the missing URL and not about the arguments.
  fx.vars.clear();
  auto r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(server.requests().empty());
}

// A stray word is reported by where it stands: "acme" after list is an unknown command for "quarn
// apps list", while "remove" is one for the group "quarn apps". The help hint names the same
// level. Case names are built from the arguments, and GoogleTest needs them to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppsUsage,
    ::testing::Values(UsageCase{{"apps", "create", "web"},
                                "Error: --org is required\n"
                                "Run 'quarn apps create --help' for usage.\n"},
                      UsageCase{{"apps", "create", "--org", "acme"},
                                "Error: accepts 1 arg(s), received 0\n"
                                "Run 'quarn apps create --help' for usage.\n"},
                      UsageCase{{"apps", "create", "web", "api", "--org", "acme"},
                                "Error: accepts 1 arg(s), received 2\n"
                                "Run 'quarn apps create --help' for usage.\n"},
                      UsageCase{{"apps", "list", "acme"},
                                "Error: unknown command \"acme\" for \"quarn apps list\"\n"
                                "Run 'quarn apps list --help' for usage.\n"},
                      UsageCase{{"apps", "destroy"},
                                "Error: accepts 1 arg(s), received 0\n"
                                "Run 'quarn apps destroy --help' for usage.\n"},
                      UsageCase{{"apps", "destroy", "web", "--force"},
                                "Error: unknown flag: --force\n"
                                "Run 'quarn apps destroy --help' for usage.\n"},
                      UsageCase{{"apps", "remove", "web"},
                                "Error: unknown command \"remove\" for \"quarn apps\"\n"
                                "Run 'quarn apps --help' for usage.\n"}),
    quarn::testing::ArgsCase());

using AppsHelp = AppCmdsTest;

TEST_F(AppsHelp, GroupAloneListsItsSubcommands) {
  // A group without a subcommand is no usage error: it prints its help on standard output and ends
  // with status 0.
  auto r = run({"apps"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Create, list and destroy apps\n"
            "\n"
            "Usage:\n"
            "  quarn apps [flags]\n"
            "  quarn apps [command]\n"
            "\n"
            "Available Commands:\n"
            "  create      Create an app\n"
            "  destroy     Stop every instance of an app and delete it\n"
            "  list        List apps\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for apps\n"
            "\n"
            "Use \"quarn apps [command] --help\" for more information about a command.\n");
}

TEST_F(AppsHelp, SubcommandHelpShowsItsFlags) {
  auto list = run({"apps", "list", "--help"});
  EXPECT_EQ(list.out,
            "List apps\n"
            "\n"
            "Usage:\n"
            "  quarn apps list [--org <slug>] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help         help for list\n"
            "      --json         Print the API answer as JSON\n"
            "      --org string   Only apps of this organisation\n");
  auto destroy = run({"apps", "destroy", "-h"});
  EXPECT_THAT(destroy.out, HasSubstr("  quarn apps destroy <name> [flags]\n"));
  EXPECT_THAT(destroy.out, HasSubstr("  -y, --yes    Do not ask for confirmation\n"));
  auto create = run({"apps", "create", "-h"});
  EXPECT_THAT(create.out, HasSubstr("  quarn apps create <name> --org <slug> [flags]\n"));
  EXPECT_THAT(create.out, HasSubstr("      --org string   Organisation slug\n"));
}

using AppsCreate = AppCmdsTest;

// The line names what the API answered, not what was typed.
TEST_F(AppsCreate, SendsNameAndOrgAndPrintsTheAnswer) {
  // The answer says acme-corp while the command line says acme, so the printed line shows which of
  // the two was used.
  server.answerJSON("POST", "/v1/apps", 201,
                    R"({"id":"a1","name":"web","org":"acme-corp","hostname":"web.apps.example",)"
                    R"("created_at":"2026-12-15T13:41:00Z"})");
  auto r = run({"apps", "create", "web", "--org", "acme"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Created app web in acme-corp. It will be served on web.apps.example\n");
  EXPECT_EQ(r.err, "");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/v1/apps");
  // Compared as parsed JSON, so neither member order nor spacing matters.
  EXPECT_EQ(nlohmann::json::parse(reqs[0].body),
            nlohmann::json({{"name", "web"}, {"org", "acme"}}));
}

TEST_F(AppsCreate, RefusalOfTheApiEndsTheCommand) {
  // The detail is shown together with the HTTP status; the title is not shown.
  server.answerJSON("POST", "/v1/apps", 409,
                    R"({"title":"Conflict","detail":"app web already exists"})");
  auto r = run({"apps", "create", "web", "--org", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: app web already exists (HTTP 409)\n");
}

using AppsList = AppCmdsTest;

TEST_F(AppsList, TableShowsReleasesAndLocalTimes) {
  // The fixture's zone is two hours ahead of UTC, so 13:41:30Z is shown as 15:41, without seconds.
  // The second app has release 0 and no creation time, and both print as a dash. Columns are as
  // wide as their longest cell plus two spaces.
  server.answerJSON(
      "GET", "/v1/apps", 200,
      R"({"apps":[)"
      R"({"id":"a1","name":"web","org":"acme","hostname":"web.apps.example","release":12,)"
      R"("created_at":"2026-12-15T13:41:30Z"},)"
      R"({"id":"a2","name":"background-jobs","org":"acme","hostname":"background-jobs.apps.example",)"
      R"("release":0}]})");
  auto r = run({"apps", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME             ORG   HOSTNAME                      RELEASE  CREATED\n"
            "web              acme  web.apps.example              v12      2026-12-15 15:41\n"
            "background-jobs  acme  background-jobs.apps.example  -        -\n");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/apps");
  EXPECT_EQ(reqs[0].query, "");
}

TEST_F(AppsList, EmptyListStillPrintsTheHeaderAndOrgFiltersTheRequest) {
  server.answerJSON("GET", "/v1/apps", 200, R"({"apps":[]})");
  // With no rows the columns shrink to the width of their titles. The org is sent as a query, so
  // the filtering is left to the server.
  auto r = run({"apps", "list", "--org", "acme"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "NAME  ORG  HOSTNAME  RELEASE  CREATED\n");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].query, "org=acme");
}

// The answer as decoded: members the client does not know are gone, a zero
// release is left out, and no table follows.
TEST_F(AppsList, JsonPrintsTheListObjectOnly) {
  server.answerJSON("GET", "/v1/apps", 200,
                    R"({"apps":[{"id":"a1","name":"web","org":"acme","hostname":"web.x",)"
                    R"("release":0,"created_at":"2026-12-15T13:41:30Z","owner":"someone"}]})");
  auto r = run({"apps", "list", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The time stays in UTC as it was answered, unlike in the table, which shows local time.
  EXPECT_EQ(r.out,
            "{\n"
            "  \"apps\": [\n"
            "    {\n"
            "      \"id\": \"a1\",\n"
            "      \"name\": \"web\",\n"
            "      \"org\": \"acme\",\n"
            "      \"hostname\": \"web.x\",\n"
            "      \"created_at\": \"2026-12-15T13:41:30Z\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST_F(AppsList, MissingListPrintsNull) {
  // The answer has no list at all, which the output keeps apart from an empty one. It is not
  // treated as an error.
  server.answerJSON("GET", "/v1/apps", 200, "{}");
  auto r = run({"apps", "list", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"apps\": null\n}\n");
}

class AppsDestroy : public AppCmdsTest {
 protected:
  // The text has no line end after the question, so an error that follows it starts on the same
  // line. The expected texts below rely on that when they join the two.
  static constexpr const char* kPrompt =
      "This stops every instance of web and deletes the app.\n"
      "Type the app name to confirm: ";

  void SetUp() override {
    // The base sets the API URL and token and has to run, or the command would stop before sending
    // anything.
    AppCmdsTest::SetUp();
    // Ready for each test, so a destroy that should have been refused would succeed here and show
    // up in the request list.
    server.answer("DELETE", "/v1/apps/web", 204, "");
  }

  // Counts over all runs of a test, since the server keeps its requests from one run to the next.
  size_t deletes() const {
    size_t n = 0;
    for (const auto& r : server.requests())
      n += r.method == "DELETE" ? 1 : 0;
    return n;
  }
};

// Redirected input is never read: a script piping "web" must not get past
// the guard.
TEST_F(AppsDestroy, RefusesWithoutTerminalOrYes) {
  fx.terminal = false;
  auto r = run({"apps", "destroy", "web"}, "web\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: refusing to destroy web without --yes, because standard input is not a "
            "terminal. Pass --yes to confirm\n");
  // The whole input is still there, which shows that the refusal came without reading, not after a
  // failed comparison.
  EXPECT_EQ(unread, "web\n");
  EXPECT_TRUE(server.requests().empty());
}

struct TypedCase {
  std::string name;
  std::string input;
  bool destroyed;
};

class AppsDestroyTyped : public AppsDestroy, public ::testing::WithParamInterface<TypedCase> {};

// The question goes to standard error in both outcomes, so standard output holds nothing but the
// result. A wrong name has to end the command before any request is sent.
TEST_P(AppsDestroyTyped, ComparesTheTrimmedLineExactly) {
  fx.terminal = true;
  auto r = run({"apps", "destroy", "web"}, GetParam().input);
  if (GetParam().destroyed) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Destroyed app web\n");
    EXPECT_EQ(r.err, kPrompt);
    EXPECT_EQ(deletes(), 1u);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              std::string(kPrompt) + "Error: the name did not match, so nothing was destroyed\n");
    EXPECT_TRUE(server.requests().empty());
  }
}

// Blanks at both ends are dropped, including the Unicode ones U+3000, U+00A0 and U+2003. U+200B is
// not a blank, so it stays part of the name and the comparison fails. The end of input finishes a
// line just as a line end does, which is why "web" alone passes, while "we" is compared without
// the "b" of the next line.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppsDestroyTyped,
    ::testing::Values(TypedCase{"Line", "web\n", true},
                      TypedCase{"AsciiBlanks", "  web \t\r\n", true},
                      TypedCase{"UnicodeBlanks", "\u3000web\u00a0\u2003\n", true},
                      TypedCase{"NoLineEnd", "web", true}, TypedCase{"OtherCase", "Web\n", false},
                      TypedCase{"ZeroWidthSpaceIsNoBlank", "web\u200b\n", false},
                      TypedCase{"NothingTyped", "", false}, TypedCase{"EmptyLine", "\n", false},
                      TypedCase{"SecondLine", "we\nb\n", false},
                      TypedCase{"Twice", "web web\n", false},
                      TypedCase{"Longer", "webapp\n", false}),
    quarn::testing::NamedCase());

TEST_F(AppsDestroy, ReadsOnlyTheFirstLine) {
  fx.terminal = true;
  // The rest of the input has to stay in the stream, so the name cannot be read in larger blocks.
  auto r = run({"apps", "destroy", "web"}, "web\nsomething else\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(unread, "something else\n");
}

TEST_F(AppsDestroy, YesSkipsTheQuestion) {
  // Both spellings are tried with and without a terminal. In all four runs the wrong name on
  // standard input is left unread and no question appears.
  for (const char* yes : {"--yes", "-y"}) {
    for (bool terminal : {false, true}) {
      fx.terminal = terminal;
      auto r = run({"apps", "destroy", "web", yes}, "not the name\n");
      EXPECT_EQ(r.status, 0) << yes << " " << r.err;
      EXPECT_EQ(r.out, "Destroyed app web\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(unread, "not the name\n");
    }
  }
  // Two spellings times two terminal states, with one request for each run.
  EXPECT_EQ(deletes(), 4u);
}

// The question comes first; the missing settings are reported after it.
TEST_F(AppsDestroy, AsksBeforeLookingForTheToken) {
  fx.vars.clear();
  fx.terminal = true;
  auto r = run({"apps", "destroy", "web"}, "web\n");
  EXPECT_EQ(r.status, 1);
  // Only the start is compared, as the message goes on after these words. The URL is reported
  // although the token is missing too.
  EXPECT_THAT(r.err, StartsWith(std::string(kPrompt) + "Error: no API URL is set"));
  EXPECT_TRUE(server.requests().empty());
}

// Ctrl-C at the prompt, then Enter: nothing is destroyed even though the
// name was typed.
TEST_F(AppsDestroy, InterruptAtThePromptDestroysNothing) {
  fx.terminal = true;
  sys::Context ctx;
  // Cancelled before the run starts, which stands for an interrupt at the prompt. The question is
  // still printed, and the matching name is waiting in the input, so only a look at the context
  // keeps the app from being destroyed.
  ctx.cancel();
  auto r = run(ctx, {"apps", "destroy", "web"}, "web\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(kPrompt) + "Error: context canceled\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(AppsDestroy, UnknownAppIsTheApiError) {
  // SetUp answers only for web, so this app needs its own answer. The command does not check the
  // name beforehand; the refusal comes from the DELETE itself.
  server.answerJSON("DELETE", "/v1/apps/ghost", 404,
                    R"({"title":"Not Found","detail":"app ghost not found"})");
  auto r = run({"apps", "destroy", "ghost", "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: app ghost not found (HTTP 404)\n");
}

}  // namespace
}  // namespace quarn::cli
