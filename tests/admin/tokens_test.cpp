/*
 * Checks the tokens commands: create, list and revoke. Most tests register a canned answer on
 * server, call run() with arguments, and compare the exit status and the exact text of r.out and
 * r.err; several then read the recorded request to see what was sent. Usage errors and help need
 * no answer, and the usage cases also require that no request was made. The two list tests with
 * rows share one JSON text, so a change to it affects both the expected table and the expected
 * JSON.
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

class TokensUsage : public AdminTest, public ::testing::WithParamInterface<UsageCase> {};

// The vars are emptied before the run, so these errors must come from the arguments alone. The
// order of checks matters: a command that contacted the server first would leave a request behind
// and fail the last expectation.
TEST_P(TokensUsage, IsReportedBeforeAnyClient) {
  fx.vars.clear();
  auto r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(server.requests().empty());
}

// Giving both --org and --app is refused with the same message as giving neither, so no flag wins
// over the other. Only revoke takes a positional argument, and it reports a wrong count; for list
// and create an extra word is reported as an unknown command. In the "ci" case --app is valid,
// which leaves the stray word as the sole error.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokensUsage,
    ::testing::Values(UsageCase{{"tokens", "rotate"},
                                "Error: unknown command \"rotate\" for \"quarn tokens\"\n"
                                "Run 'quarn tokens --help' for usage.\n"},
                      UsageCase{{"tokens", "create"},
                                "Error: pass exactly one of --org and --app\n"
                                "Run 'quarn tokens create --help' for usage.\n"},
                      UsageCase{{"tokens", "create", "--org", "acme", "--app", "web"},
                                "Error: pass exactly one of --org and --app\n"
                                "Run 'quarn tokens create --help' for usage.\n"},
                      // Given but empty counts as not given.
                      UsageCase{{"tokens", "create", "--org", "", "--app=", "--name", "ci"},
                                "Error: pass exactly one of --org and --app\n"
                                "Run 'quarn tokens create --help' for usage.\n"},
                      UsageCase{{"tokens", "create", "ci", "--app", "web"},
                                "Error: unknown command \"ci\" for \"quarn tokens create\"\n"
                                "Run 'quarn tokens create --help' for usage.\n"},
                      UsageCase{{"tokens", "list", "acme"},
                                "Error: unknown command \"acme\" for \"quarn tokens list\"\n"
                                "Run 'quarn tokens list --help' for usage.\n"},
                      UsageCase{{"tokens", "revoke"},
                                "Error: accepts 1 arg(s), received 0\n"
                                "Run 'quarn tokens revoke --help' for usage.\n"},
                      UsageCase{{"tokens", "revoke", "tok_1", "tok_2"},
                                "Error: accepts 1 arg(s), received 2\n"
                                "Run 'quarn tokens revoke --help' for usage.\n"}),
    quarn::testing::ArgsCase());

using TokensHelp = AdminTest;

// The help is compared in full, including the default token name quarn-cli, which the create cases
// below expect in the request body. Changing that default means changing both places.
TEST_F(TokensHelp, CreateWarnsThatTheSecretIsShownOnce) {
  auto r = run({"tokens", "create", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Creates a token and prints its secret. The secret is shown once and cannot be\n"
            "read again. An app token can only deploy and manage that one app, which makes it\n"
            "the right token for CI.\n"
            "\n"
            "Usage:\n"
            "  quarn tokens create --org <slug> | --app <name> [--name <name>] [flags]\n"
            "\n"
            "Flags:\n"
            "      --app string    App name, for an app token\n"
            "  -h, --help          help for create\n"
            "      --name string   Token name. Default: quarn-cli\n"
            "      --org string    Organisation slug, for an organisation token\n");
  // Just the command block of the group help is checked here, so other parts of that help may
  // change without failing this test.
  auto group = run({"tokens"});
  EXPECT_THAT(group.out, HasSubstr("Available Commands:\n"
                                   "  create      Create an organisation token or an app token\n"
                                   "  list        List tokens\n"
                                   "  revoke      Revoke a token\n"));
}

// The flags are appended to "tokens create", and the body is the JSON that the request should
// carry.
struct CreateCase {
  std::string name;
  std::vector<std::string> flags;
  std::string body;
};

class TokensCreate : public AdminTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(TokensCreate, SendsKindOwnerAndName) {
  // The same answer serves all cases, whatever was asked for. OrgWithName sends kind "org" and the
  // name "deploy bot", yet the output must still say "app token tok_9 (quarn-cli)", which shows
  // that the flags are not echoed. The secret holds "/", "+" and "=" so that any escaping of it
  // would show.
  server.answerJSON("POST", "/v1/tokens", 201,
                    R"({"token":{"id":"tok_9","kind":"app","app":"web","name":"quarn-cli",)"
                    R"("created_at":"2026-12-15T13:41:30Z"},"secret":"qrn_s3cr3t/+="})");
  std::vector<std::string> args = {"tokens", "create"};
  args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
  auto r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  auto req = onlyRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/v1/tokens");
  // Both sides are parsed before comparing, so key order and spacing do not matter, but an extra
  // member does: an app token must not send an "org" key, not even an empty one.
  EXPECT_EQ(body(req), json::parse(GetParam().body));
  // The lines come from the answer, the secret exactly as sent.
  EXPECT_EQ(r.out,
            "Created app token tok_9 (quarn-cli)\n"
            "Secret: qrn_s3cr3t/+=\n"
            "This secret is shown only once. Store it now.\n");
  // The store-it-now notice goes to the normal output together with the secret, not to the error
  // stream.
  EXPECT_EQ(r.err, "");
}

// EmptyOrgBesideApp gives --org= and --name= without values. The empty org counts as not given, so
// --app stands alone and passes the exactly-one rule, and the empty name falls back to quarn-cli.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokensCreate,
    ::testing::Values(CreateCase{"AppWithDefaultName",
                                 {"--app", "web"},
                                 R"({"kind":"app","app":"web","name":"quarn-cli"})"},
                      CreateCase{"OrgWithName",
                                 {"--org", "acme", "--name", "deploy bot"},
                                 R"({"kind":"org","org":"acme","name":"deploy bot"})"},
                      CreateCase{"EmptyOrgBesideApp",
                                 {"--org=", "--app", "web", "--name="},
                                 R"({"kind":"app","app":"web","name":"quarn-cli"})"}),
    [](const auto& c) { return c.param.name; });

using TokensCreateRefused = AdminTest;

// A refused request ends with status 1 and leaves r.out empty, so a script that captures the
// output cannot mistake an error text for a secret.
TEST_F(TokensCreateRefused, PrintsNoSecret) {
  server.answerJSON("POST", "/v1/tokens", 403,
                    R"({"title":"Forbidden","detail":"this token may not make tokens for beta"})");
  auto r = run({"tokens", "create", "--org", "beta"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: this token may not make tokens for beta (HTTP 403)\n");
}

using TokensList = AdminTest;

// The two tokens cover both extremes: tok_1 lacks org, app, last use and expiry, while tok_22 has
// all four.
constexpr const char* kTokens =
    R"({"tokens":[)"
    R"({"id":"tok_1","kind":"operator","name":"root","created_at":"2026-01-02T03:04:05Z"},)"
    R"({"id":"tok_22","kind":"app","org":"acme","app":"web","name":"ci",)"
    R"("created_at":"2026-12-15T13:41:30Z","last_used_at":"2026-12-31T23:59:00Z",)"
    R"("expires_at":"2027-06-01T00:00:00Z"}]})";

// An operator token shows "-" for its organisation and app; one never used
// "-" for its last use; the expiry is not a column.
TEST_F(TokensList, TableShowsOwnersAndLastUse) {
  server.answerJSON("GET", "/v1/tokens", 200, kTokens);
  auto r = run({"tokens", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Times are shown two hours ahead of UTC without seconds. The last use is chosen to cross
  // midnight and the year: 2026-12-31T23:59:00Z becomes 2027-01-01 01:59, so a date taken from the
  // UTC text would fail.
  EXPECT_EQ(r.out,
            "ID      KIND      ORG   APP  NAME  CREATED           LAST USED\n"
            "tok_1   operator  -     -    root  2026-01-02 05:04  -\n"
            "tok_22  app       acme  web  ci    2026-12-15 15:41  2027-01-01 01:59\n");
  EXPECT_EQ(r.err, "");
  auto req = onlyRequest();
  EXPECT_EQ(req.path, "/v1/tokens");
  // Without --org the query must be empty, rather than carry an org key with no value.
  EXPECT_EQ(req.query, "");
}

// The slug holds a space to prove that the value is encoded: "acme co" travels as org=acme+co. The
// empty list also shows that the header is printed when there are no rows.
TEST_F(TokensList, OrgFilterGoesIntoTheQuery) {
  server.answerJSON("GET", "/v1/tokens", 200, R"({"tokens":[]})");
  auto r = run({"tokens", "list", "--org", "acme co"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ID  KIND  ORG  APP  NAME  CREATED  LAST USED\n");
  EXPECT_EQ(onlyRequest().query, "org=acme+co");
}

// Members that a token lacks are left out instead of printed as empty, so tok_1 has four keys and
// tok_22 has eight. Times stay in UTC as the server sent them, unlike in the table.
TEST_F(TokensList, JsonKeepsTheExpiry) {
  server.answerJSON("GET", "/v1/tokens", 200, kTokens);
  auto r = run({"tokens", "list", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"tokens\": [\n"
            "    {\n"
            "      \"id\": \"tok_1\",\n"
            "      \"kind\": \"operator\",\n"
            "      \"name\": \"root\",\n"
            "      \"created_at\": \"2026-01-02T03:04:05Z\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"tok_22\",\n"
            "      \"kind\": \"app\",\n"
            "      \"org\": \"acme\",\n"
            "      \"app\": \"web\",\n"
            "      \"name\": \"ci\",\n"
            "      \"created_at\": \"2026-12-15T13:41:30Z\",\n"
            "      \"last_used_at\": \"2026-12-31T23:59:00Z\",\n"
            "      \"expires_at\": \"2027-06-01T00:00:00Z\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

using TokensRevoke = AdminTest;

// A 204 answer has no body, so the id in the printed line can only come from the argument.
TEST_F(TokensRevoke, DeletesTheIdAndNamesIt) {
  server.answer("DELETE", "/v1/tokens/tok_1", 204, "");
  auto r = run({"tokens", "revoke", "tok_1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Revoked token tok_1\n");
  auto req = onlyRequest();
  EXPECT_EQ(req.method, "DELETE");
  EXPECT_EQ(req.path, "/v1/tokens/tok_1");
}

// With a failed delete the "Revoked" line must not appear; the detail of the answer and its status
// go to the error stream instead.
TEST_F(TokensRevoke, UnknownIdIsTheApiError) {
  server.answerJSON("DELETE", "/v1/tokens/tok_0", 404,
                    R"({"title":"Not Found","detail":"no token tok_0"})");
  auto r = run({"tokens", "revoke", "tok_0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: no token tok_0 (HTTP 404)\n");
}

}  // namespace
}  // namespace quarn::cli
