/*
 * Runs the commands that create, list and limit organisations against a local server with canned
 * answers, and checks the exit status, the output and the request sent. Wrong arguments end with
 * status 2 before any request; a missing token or a refusal by the server ends with status 1.
 * Names, slugs and sizes are passed on as typed and judged by the server, so the tests compare
 * request bodies with the raw arguments and printed results with the answer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "admin/admin_fixture.h"
#include "case_name.h"

namespace quarn::cli {
namespace {

using nlohmann::json;
using quarn::testing::AdminTest;
using quarn::testing::UsageCase;
using ::testing::HasSubstr;

// Each case pairs the arguments with the exact error text, including the help line that names the
// command concerned.
class OrgsUsage : public AdminTest, public ::testing::WithParamInterface<UsageCase> {};

// No URL and no token: wrong calls are reported before a client is made.
TEST_P(OrgsUsage, IsReportedBeforeAnyClient) {
  fx.vars.clear();
  auto r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(server.requests().empty());
}

// Surplus words are reported in two ways: create counts its arguments, while list, which takes
// none, calls the word an unknown command. A missing slug is reported even when a valid limit is
// given, and a slug without any limit is refused because there would be nothing to change. The
// value of --max-apps has to be a whole number already here, unlike the sizes, which are left to
// the server.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrgsUsage,
    ::testing::Values(
        UsageCase{{"orgs", "delete"},
                  "Error: unknown command \"delete\" for \"quarn orgs\"\n"
                  "Run 'quarn orgs --help' for usage.\n"},
        UsageCase{{"orgs", "create"},
                  "Error: accepts 1 arg(s), received 0\n"
                  "Run 'quarn orgs create --help' for usage.\n"},
        UsageCase{{"orgs", "create", "acme", "beta"},
                  "Error: accepts 1 arg(s), received 2\n"
                  "Run 'quarn orgs create --help' for usage.\n"},
        UsageCase{{"orgs", "list", "acme"},
                  "Error: unknown command \"acme\" for \"quarn orgs list\"\n"
                  "Run 'quarn orgs list --help' for usage.\n"},
        UsageCase{{"orgs", "limits", "--max-apps", "3"},
                  "Error: accepts 1 arg(s), received 0\n"
                  "Run 'quarn orgs limits --help' for usage.\n"},
        UsageCase{{"orgs", "limits", "acme"},
                  "Error: pass at least one of --max-apps, --max-memory and --max-storage\n"
                  "Run 'quarn orgs limits --help' for usage.\n"},
        UsageCase{{"orgs", "limits", "acme", "--max-apps", "many"},
                  "Error: invalid argument \"many\" for \"--max-apps\" flag: \"many\" is not a "
                  "whole number\n"
                  "Run 'quarn orgs limits --help' for usage.\n"}),
    quarn::testing::ArgsCase());

using OrgsHelp = AdminTest;

// The group without a subcommand prints its help and succeeds, whereas an unknown subcommand such
// as delete is an error with status 2. The subcommands are listed alphabetically, so a new one has
// to be added to this text in its place.
TEST_F(OrgsHelp, GroupAloneListsItsSubcommands) {
  auto r = run({"orgs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Manage organisations (operator)\n"
            "\n"
            "Usage:\n"
            "  quarn orgs [flags]\n"
            "  quarn orgs [command]\n"
            "\n"
            "Available Commands:\n"
            "  create      Create an organisation\n"
            "  limits      Change the limits of an organisation\n"
            "  list        List organisations\n"
            "  notify      Show or change where the organisation's app alerts go\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for orgs\n"
            "\n"
            "Use \"quarn orgs [command] --help\" for more information about a command.\n");
  EXPECT_TRUE(server.requests().empty());
}

// The limits help is compared whole. For create only the usage line and the --name line are looked
// for, so other parts of its help can change without failing this test.
TEST_F(OrgsHelp, LimitsExplainsWhatALimitDoes) {
  auto r = run({"orgs", "limits", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Changes how many apps an organisation may have, how much memory its apps may\n"
            "reserve and how much disk its volumes may hold. A limit you leave out stays as\n"
            "it is. The memory an app reserves is its instance count times its memory; a\n"
            "volume holds its full size from the start. Lowering a limit below current use\n"
            "stops only increases, so the organisation can still scale down and keeps its\n"
            "volumes.\n"
            "\n"
            "Usage:\n"
            "  quarn orgs limits <slug> [--max-apps N] [--max-memory 8gb] [--max-storage 20gb] "
            "[flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help                 help for limits\n"
            "      --max-apps int         How many apps the organisation may have\n"
            "      --max-memory string    Memory its apps may reserve, for example 8gb\n"
            "      --max-storage string   Disk its volumes may hold, for example 20gb\n");
  // The short form -h is used here, so both spellings of the help flag are exercised.
  auto create = run({"orgs", "create", "-h"});
  EXPECT_THAT(create.out, HasSubstr("  quarn orgs create <slug> --name <name> [flags]\n"));
  EXPECT_THAT(create.out, HasSubstr("      --name string   Display name. Default: the slug\n"));
}

// The answer to a successful creation. Its name differs from the slug, so a test can tell what
// came from the server from what was typed.
constexpr const char* kAcme =
    R"({"id":"org_1","slug":"acme","name":"Acme Ltd","created_at":"2026-12-15T13:41:30Z"})";

using OrgsCreate = AdminTest;

// The default name is filled in by the command: the body carries the slug twice, and the server is
// not left to choose a name.
TEST_F(OrgsCreate, WithoutNameSendsTheSlugAsName) {
  server.answerJSON("POST", "/v1/orgs", 201, kAcme);
  auto r = run({"orgs", "create", "acme"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Created organisation acme (org_1)\n");
  EXPECT_EQ(r.err, "");
  auto req = onlyRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/v1/orgs");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(body(req), json::parse(R"({"slug":"acme","name":"acme"})"));
}

// Neither the blanks in the slug nor those around the name are touched or refused.
TEST_F(OrgsCreate, SendsTheNameAndSlugUnchecked) {
  server.answerJSON("POST", "/v1/orgs", 201, kAcme);
  auto r = run({"orgs", "create", "Not A Slug", "--name", " Acme Ltd "});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(body(onlyRequest()), json::parse(R"({"slug":"Not A Slug","name":" Acme Ltd "})"));
  // The line names what the API made, not what was typed.
  EXPECT_EQ(r.out, "Created organisation acme (org_1)\n");
}

TEST_F(OrgsCreate, MissingTokenIsReportedFirst) {
  // Only the token is removed and the other settings stay, so the error has to be about the token.
  // The status is 1 and not 2, because the command itself was typed correctly.
  fx.vars.erase("QUARN_TOKEN");
  auto r = run({"orgs", "create", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: no token is set. Run 'quarn auth login --api <url>' or set QUARN_TOKEN\n");
  EXPECT_TRUE(server.requests().empty());
}

// When the answer has both a title and a detail, the detail is shown, followed by the HTTP status.
TEST_F(OrgsCreate, RefusalIsTheApiError) {
  server.answerJSON("POST", "/v1/orgs", 409,
                    R"({"title":"Conflict","detail":"organisation acme exists"})");
  auto r = run({"orgs", "create", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: organisation acme exists (HTTP 409)\n");
}

using OrgsList = AdminTest;

// Use against limits, "-" for volumes without a storage limit while memory
// keeps its slash, and creation times in local time (two hours east).
TEST_F(OrgsList, TableShowsUseAgainstLimits) {
  // The first organisation has every value the table shows. The second lacks a creation time,
  // which prints as "-", and has empty memory values on both sides, which leave only the slash.
  // The limits come from app_limit, memory_limit and storage_limit, not from the max_ members that
  // the limits command reads. 13:41:30 UTC is shown as 15:41, without seconds. Columns are as wide
  // as their longest entry plus two spaces, so "1536mb/8gb" sets the width of MEMORY.
  server.answerJSON(
      "GET", "/v1/orgs", 200,
      R"({"orgs":[)"
      R"({"id":"org_1","slug":"acme","name":"Acme Ltd","created_at":"2026-12-15T13:41:30Z",)"
      R"("billing_state":"active","app_limit":10,"memory_limit":"8gb","storage_limit":"20gb",)"
      R"("apps":3,"reserved_memory":"1536mb","reserved_storage":"2gb"},)"
      R"({"id":"org_22","slug":"tiny","name":"Tiny","billing_state":"free","app_limit":1,)"
      R"("memory_limit":"","storage_limit":"","apps":0,"reserved_memory":""}]})");
  auto r = run({"orgs", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "SLUG  NAME      BILLING  APPS  MEMORY      VOLUMES   ID      CREATED\n"
            "acme  Acme Ltd  active   3/10  1536mb/8gb  2gb/20gb  org_1   2026-12-15 15:41\n"
            "tiny  Tiny      free     0/1   /           -         org_22  -\n");
  EXPECT_EQ(r.err, "");
  auto req = onlyRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/v1/orgs");
  // The list is asked for without any query parameters.
  EXPECT_EQ(req.query, "");
}

// An empty list is a success, and the columns shrink to the width of their titles.
TEST_F(OrgsList, NoOrganisationsPrintsTheHeader) {
  server.answerJSON("GET", "/v1/orgs", 200, R"({"orgs":[]})");
  auto r = run({"orgs", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "SLUG  NAME  BILLING  APPS  MEMORY  VOLUMES  ID  CREATED\n");
}

TEST_F(OrgsList, JsonPrintsTheDecodedAnswerOnly) {
  server.answerJSON("GET", "/v1/orgs", 200,
                    R"({"orgs":[{"id":"org_1","slug":"acme","name":"A & B","owner":"x",)"
                    R"("created_at":"2026-12-15T13:41:30.500Z","max_apps":10}]})");
  auto r = run({"orgs", "list", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"orgs\": [\n"
            "    {\n"
            "      \"id\": \"org_1\",\n"
            "      \"slug\": \"acme\",\n"
            "      \"name\": \"A \\u0026 B\",\n"
            "      \"created_at\": \"2026-12-15T13:41:30.5Z\",\n"
            "      \"max_apps\": 10,\n"
            "      \"max_memory\": \"\",\n"
            "      \"max_storage\": \"\",\n"
            "      \"billing_state\": \"\",\n"
            "      \"app_limit\": 0,\n"
            "      \"memory_limit\": \"\",\n"
            "      \"storage_limit\": \"\",\n"
            "      \"apps\": 0,\n"
            "      \"reserved_memory\": \"\",\n"
            "      \"reserved_storage\": \"\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// Not even the table header is printed when the request fails, so a script never mistakes a
// refusal for an empty list.
TEST_F(OrgsList, ApiErrorPrintsNothing) {
  server.answerJSON("GET", "/v1/orgs", 403, R"({"title":"Forbidden","detail":"operator only"})");
  auto r = run({"orgs", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: operator only (HTTP 403)\n");
}

// The name becomes part of the test's name, the flags follow the slug on the command line, and the
// body is the JSON expected in the request.
struct LimitsCase {
  std::string name;
  std::vector<std::string> flags;
  std::string body;
};

class OrgsLimitsBody : public AdminTest, public ::testing::WithParamInterface<LimitsCase> {};

// Exactly the flags given go into the body, as typed, zero and empty values
// included.
TEST_P(OrgsLimitsBody, SendsOnlyTheLimitsGiven) {
  // The answer is the same minimal one for every case; only the request and the status are
  // checked, not the sentence printed.
  server.answerJSON("PATCH", "/v1/orgs/acme", 200, R"({"slug":"acme","max_apps":0})");
  std::vector<std::string> args = {"orgs", "limits", "acme"};
  args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
  auto r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  auto req = onlyRequest();
  EXPECT_EQ(req.method, "PATCH");
  EXPECT_EQ(req.path, "/v1/orgs/acme");
  // Compared as parsed JSON, so member order does not matter, but a limit that was not given must
  // be absent.
  EXPECT_EQ(body(req), json::parse(GetParam().body));
}

// Zero and the empty string are values like any other and must not be confused with a flag left
// out. Numbers are converted, so "+12" is sent as 12, and -2 passes because its range is the
// server's concern. Sizes stay text: "20 GB" keeps its space and capitals.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrgsLimitsBody,
    ::testing::Values(
        LimitsCase{"AppsZero", {"--max-apps", "0"}, R"({"max_apps":0})"},
        LimitsCase{"EmptyMemory", {"--max-memory", ""}, R"({"max_memory":""})"},
        LimitsCase{"StorageAsTyped", {"--max-storage=20 GB"}, R"({"max_storage":"20 GB"})"},
        LimitsCase{"NegativeAppsLeftToTheServer", {"--max-apps=-2"}, R"({"max_apps":-2})"},
        LimitsCase{"All",
                   {"--max-storage", "20gb", "--max-apps", "+12", "--max-memory", "8gb"},
                   R"({"max_apps":12,"max_memory":"8gb","max_storage":"20gb"})"}),
    [](const auto& c) { return c.param.name; });

using OrgsLimits = AdminTest;

// Both halves of the sentence come from the answer: the max_ members give what is allowed, the
// others what is in use. Only --max-apps was passed, yet all three limits are named.
TEST_F(OrgsLimits, SentenceWithVolumes) {
  server.answerJSON("PATCH", "/v1/orgs/acme", 200,
                    R"({"slug":"acme","max_apps":10,"max_memory":"8gb","max_storage":"20gb",)"
                    R"("apps":3,"reserved_memory":"1536mb","reserved_storage":"2gb"})");
  auto r = run({"orgs", "limits", "acme", "--max-apps", "10"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Organisation acme may have 10 apps, reserve 8gb of memory and hold 20gb of volumes. "
            "It has 3 apps, reserves 1536mb and holds 2gb.\n");
  EXPECT_EQ(r.err, "");
}

// Without max_storage in the answer, volumes are left out of both halves, even though
// reserved_storage says 1gb. The word "apps" does not change for a count of one.
TEST_F(OrgsLimits, AnswerWithoutStorageLimitGivesTheShortSentence) {
  server.answerJSON("PATCH", "/v1/orgs/acme", 200,
                    R"({"slug":"acme","max_apps":2,"max_memory":"1gb","apps":1,)"
                    R"("reserved_memory":"256mb","reserved_storage":"1gb"})");
  auto r = run({"orgs", "limits", "acme", "--max-memory", "1gb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Organisation acme may have 2 apps and reserve 1gb of memory. It has 1 apps and "
            "reserves 256mb.\n");
}

// The word "lots" reaches the server, which refuses it, so the status is 1, while "many" for
// --max-apps is a usage error with status 2. With no detail in the answer the title heads the
// message, and the listed error follows on an indented line that names the field.
TEST_F(OrgsLimits, RefusedSizeIsTheApiError) {
  server.answerJSON("PATCH", "/v1/orgs/acme", 422,
                    R"({"title":"Unprocessable Entity","errors":[)"
                    R"({"location":"max_memory","message":"\"lots\" is not a size"}]})");
  auto r = run({"orgs", "limits", "acme", "--max-memory", "lots"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: Unprocessable Entity (HTTP 422)\n  max_memory: \"lots\" is not a size\n");
}

}  // namespace
}  // namespace quarn::cli
