/*
 * Runs the certs commands from argument list to output against a server that answers with prepared
 * replies. A typical test sets the reply first, runs the command, then compares exit status, both
 * output streams and the requests the server recorded. Usage errors end with status 2 and send
 * nothing, while refusals by the API end with status 1 and print the reply's detail with the HTTP
 * code. The expected texts are complete in nearly all cases, so a change of wording or column
 * width has to be made here as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "case_name.h"
#include "resources/resources_fixture.h"

namespace quarn::cli {
namespace {

using quarn::testing::ResourcesTest;
using quarn::testing::UsageCase;
using ::testing::HasSubstr;

// Takes the fixture and the parameter from separate bases, since TEST_P needs both and
// ResourcesTest is also used without parameters.
class CertsUsage : public ResourcesTest, public ::testing::WithParamInterface<UsageCase> {};

// With vars emptied, a command that looked at its settings before its arguments would have a
// chance to report something else first. The empty request list shows that the check comes before
// any network call.
TEST_P(CertsUsage, IsReportedBeforeAnythingElse) {
  fx.vars.clear();
  auto r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(server.requests().empty());
}

// The cases go from the command name through the argument count to the flags and the app. list
// takes no arguments, so a hostname there is reported as an unknown command instead of a wrong
// count, and --json is refused by add. The last case has valid arguments but no app, and still
// counts as a usage error with a pointer to the help.
INSTANTIATE_TEST_SUITE_P(
    Cases, CertsUsage,
    ::testing::Values(
        UsageCase{{"certs", "renew", "shop.example.com"},
                  "Error: unknown command \"renew\" for \"quarn certs\"\n"
                  "Run 'quarn certs --help' for usage.\n"},
        UsageCase{{"certs", "add"},
                  "Error: accepts 1 arg(s), received 0\n"
                  "Run 'quarn certs add --help' for usage.\n"},
        UsageCase{{"certs", "check", "a.example", "b.example"},
                  "Error: accepts 1 arg(s), received 2\n"
                  "Run 'quarn certs check --help' for usage.\n"},
        UsageCase{{"certs", "remove", "-a", "web"},
                  "Error: accepts 1 arg(s), received 0\n"
                  "Run 'quarn certs remove --help' for usage.\n"},
        UsageCase{{"certs", "list", "shop.example.com"},
                  "Error: unknown command \"shop.example.com\" for \"quarn certs list\"\n"
                  "Run 'quarn certs list --help' for usage.\n"},
        UsageCase{{"certs", "add", "shop.example.com", "--json"},
                  "Error: unknown flag: --json\n"
                  "Run 'quarn certs add --help' for usage.\n"},
        UsageCase{{"certs", "add", "shop.example.com"},
                  "Error: no app given. Pass -a <app> or run in a directory that has quarn.toml\n"
                  "Run 'quarn certs add --help' for usage.\n"}),
    quarn::testing::ArgsCase());

using CertsHelp = ResourcesTest;

// The group without a subcommand is no error: it prints its help to standard output and returns 0.
TEST_F(CertsHelp, GroupAloneListsItsSubcommands) {
  auto r = run({"certs"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Manage certificates for custom hostnames\n"
            "\n"
            "Usage:\n"
            "  quarn certs [flags]\n"
            "  quarn certs [command]\n"
            "\n"
            "Available Commands:\n"
            "  add         Request a certificate for a hostname\n"
            "  check       Show the state of a certificate and what DNS must point at\n"
            "  list        List certificates\n"
            "  remove      Remove a certificate and its hostname\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for certs\n"
            "\n"
            "Use \"quarn certs [command] --help\" for more information about a command.\n");
}

TEST_F(CertsHelp, HostnameCommandsHaveOnlyTheAppFlags) {
  auto r = run({"certs", "check", "--help"});
  EXPECT_EQ(r.out,
            "Show the state of a certificate and what DNS must point at\n"
            "\n"
            "Usage:\n"
            "  quarn certs check <hostname> [flags]\n"
            "\n"
            "Flags:\n"
            "  -a, --app string      App name. Default: the app in quarn.toml\n"
            "      --config string   Config file to read the app name from. Default: "
            "quarn.toml\n"
            "  -h, --help            help for check\n");
  // The wide gap after --json is part of the check: descriptions line up with the longest flag of
  // the command, here --config string.
  EXPECT_THAT(run({"certs", "list", "-h"}).out,
              HasSubstr("      --json            Print the API answer as JSON\n"));
}

using CertsAdd = ResourcesTest;

// The reply also contains app and created_at, which the command leaves out of its output.
TEST_F(CertsAdd, RequestsTheHostnameAndPrintsTheDetails) {
  server.answerJSON("POST", "/v1/apps/web/certs", 201,
                    R"({"hostname":"shop.example.com","app":"web","state":"pending",)"
                    R"("dns_hint":"CNAME shop.example.com to web.apps.example",)"
                    R"("created_at":"2026-12-15T13:41:30Z"})");
  auto r = run({"certs", "add", "shop.example.com", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Hostname:  shop.example.com\n"
            "State:     pending\n"
            "DNS:       CNAME shop.example.com to web.apps.example\n");
  EXPECT_EQ(r.err, "");
  auto reqs = server.requests();
  // Must stop the test when the count is wrong, because the next lines index the list.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/certs");
  // Compares parsed JSON, so spacing in the body doesn't matter, but an additional member would
  // fail. The double braces make an object with one pair.
  EXPECT_EQ(nlohmann::json::parse(reqs[0].body),
            nlohmann::json({{"hostname", "shop.example.com"}}));
}

// Hostnames are not checked locally: the odd name is sent and the API decides. The error line uses
// the reply's detail, not its title.
TEST_F(CertsAdd, RefusalOfTheApiPrintsNothingElse) {
  server.answerJSON(
      "POST", "/v1/apps/web/certs", 422,
      R"({"title":"Unprocessable Entity","detail":"hostname not_a_host is invalid"})");
  auto r = run({"certs", "add", "not_a_host", "-a", "web"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: hostname not_a_host is invalid (HTTP 422)\n");
}

// One reply of the server and the exact text that check prints for it. The name becomes the test's
// suffix, so it must be unique and can't contain spaces.
struct CheckCase {
  std::string name;
  std::string answer;
  std::string out;
};

class CertsCheck : public ResourcesTest, public ::testing::WithParamInterface<CheckCase> {};

// The reply is registered for one exact path, so the hostname has to appear there just as it was
// given.
TEST_P(CertsCheck, PrintsTheLinesThatHaveValues) {
  server.answerJSON("GET", "/v1/apps/web/certs/shop.example.com", 200, GetParam().answer);
  auto r = run({"certs", "check", "shop.example.com", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/certs/shop.example.com");
}

// Hostname and state are in each case, message and hint vary. A missing value drops its whole line
// instead of leaving an empty label, and when both are there the message comes before the hint,
// although the table command shows only the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, CertsCheck,
    ::testing::Values(CheckCase{"IssuedHasTwoLines",
                                R"({"hostname":"shop.example.com","app":"web","state":"issued",)"
                                R"("created_at":"2026-12-15T13:41:30Z"})",
                                "Hostname:  shop.example.com\n"
                                "State:     issued\n"},
                      CheckCase{"FailedHasMessageThenHint",
                                R"({"hostname":"shop.example.com","app":"web","state":"failed",)"
                                R"("message":"DNS points elsewhere","dns_hint":"A 203.0.113.7"})",
                                "Hostname:  shop.example.com\n"
                                "State:     failed\n"
                                "Message:   DNS points elsewhere\n"
                                "DNS:       A 203.0.113.7\n"},
                      CheckCase{"MessageWithoutHint",
                                R"({"hostname":"shop.example.com","app":"web","state":"pending",)"
                                R"("message":"waiting for the certificate authority"})",
                                "Hostname:  shop.example.com\n"
                                "State:     pending\n"
                                "Message:   waiting for the certificate authority\n"}),
    [](const auto& c) { return c.param.name; });

using CertsCheckErrors = ResourcesTest;

// A 404 gets the same treatment as other refusals: the detail and code go to standard error, and
// standard output stays empty so that scripts don't read half a result.
TEST_F(CertsCheckErrors, UnknownHostnameIsTheApiError) {
  server.answerJSON("GET", "/v1/apps/web/certs/ghost.example", 404,
                    R"({"title":"Not Found","detail":"web has no hostname ghost.example"})");
  auto r = run({"certs", "check", "ghost.example", "-a", "web"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: web has no hostname ghost.example (HTTP 404)\n");
}

using CertsList = ResourcesTest;

// The DNS hint stays out of the table; a missing message is a dash.
TEST_F(CertsList, TableShowsMessagesAndLocalTimes) {
  // The first entry has a hint but no message, the second a message but no creation time, so each
  // row shows one dash. 13:41:30 UTC is expected as 15:41, so the test relies on a local zone two
  // hours ahead, and the seconds are cut. Each column is as wide as its longest cell plus two
  // spaces: the 16 characters of shop.example.com put STATE at column 18, counted from 0.
  server.answerJSON(
      "GET", "/v1/apps/web/certs", 200,
      R"({"certs":[)"
      R"({"hostname":"shop.example.com","app":"web","state":"issued",)"
      R"("dns_hint":"CNAME to web.apps.example","created_at":"2026-12-15T13:41:30Z"},)"
      R"({"hostname":"www.example.org","app":"web","state":"failed",)"
      R"("message":"DNS points elsewhere"}]})");
  auto r = run({"certs", "list", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "HOSTNAME          STATE   MESSAGE               CREATED\n"
            "shop.example.com  issued  -                     2026-12-15 15:41\n"
            "www.example.org   failed  DNS points elsewhere  -\n");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/certs");
}

// Without rows the columns shrink to their headings, and an empty list is still a success.
TEST_F(CertsList, EmptyListPrintsTheHeader) {
  server.answerJSON("GET", "/v1/apps/web/certs", 200, R"({"certs":[]})");
  auto r = run({"certs", "list", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "HOSTNAME  STATE  MESSAGE  CREATED\n");
}

// The output is written anew from the known fields, not copied from the reply: the unknown issuer
// disappears, and the absent message adds no line. The hint, which the table hides, does appear
// here, and the time stays in UTC as received.
TEST_F(CertsList, JsonPrintsTheAnswerOnly) {
  server.answerJSON("GET", "/v1/apps/web/certs", 200,
                    R"({"certs":[{"hostname":"shop.example.com","app":"web","state":"pending",)"
                    R"("dns_hint":"A 203.0.113.7","created_at":"2026-12-15T13:41:30Z",)"
                    R"("issuer":"someone"}]})");
  auto r = run({"certs", "list", "-a", "web", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"certs\": [\n"
            "    {\n"
            "      \"hostname\": \"shop.example.com\",\n"
            "      \"app\": \"web\",\n"
            "      \"state\": \"pending\",\n"
            "      \"dns_hint\": \"A 203.0.113.7\",\n"
            "      \"created_at\": \"2026-12-15T13:41:30Z\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

using CertsRemove = ResourcesTest;

// The line repeats the hostname as typed, whatever the API stores.
TEST_F(CertsRemove, PrintsTheHostnameAsTyped) {
  // No -a is passed, so the app name has to come from this file. It shows up in both the request
  // path and the printed line.
  fx.dir.write("quarn.toml", "app = \"shop\"\n");
  // The capitals must reach the path unchanged, as the reply is set for this spelling. A 204
  // without a body counts as success, so the command can't expect JSON here.
  server.answer("DELETE", "/v1/apps/shop/certs/Shop.Example.com", 204, "");
  auto r = run({"certs", "remove", "Shop.Example.com"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Removed Shop.Example.com from shop\n");
  EXPECT_EQ(r.err, "");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "DELETE");
  EXPECT_EQ(reqs[0].path, "/v1/apps/shop/certs/Shop.Example.com");
}

// The line about the removal must not appear when the API refuses, so it may be printed only after
// the reply has been checked.
TEST_F(CertsRemove, UnknownHostnameIsTheApiError) {
  server.answerJSON("DELETE", "/v1/apps/web/certs/ghost.example", 404,
                    R"({"title":"Not Found","detail":"web has no hostname ghost.example"})");
  auto r = run({"certs", "remove", "ghost.example", "-a", "web"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: web has no hostname ghost.example (HTTP 404)\n");
}

}  // namespace
}  // namespace quarn::cli
