/*
 * Runs the status command against answers set on the fixture's server and compares the complete
 * output, so spacing and line order are part of what is checked. A parameterised suite covers the
 * text report, each case pairing one JSON answer with the report it must give. Separate tests
 * cover JSON output, errors and the choice of app. The answers are assembled from a common app
 * fragment, to which each case adds the members it is about.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "appcmds/appcmds_fixture.h"

namespace quarn::cli {
namespace {

using quarn::testing::AppCmdsTest;
using ::testing::HasSubstr;
using ::testing::Not;

// A bare member without braces or a trailing comma: each answer puts "{" before it and starts the
// rest with a comma.
const std::string kApp =
    R"("app":{"id":"a1","name":"web","org":"acme","hostname":"web.apps.example",)"
    R"("created_at":"2026-12-15T10:00:00Z"})";

// The table header at its narrowest, as printed when there are no instances. Rows can widen the
// columns, so cases with instances spell out their own header: "unhealthy" is longer than "HEALTH"
// and pushes CPU to the right.
const std::string kHeader =
    "INSTANCE  RELEASE  SERVER  REGION  STATE  HEALTH  CPU  MEMORY  MESSAGE\n";

// The name becomes part of the test name, so it must be unique and hold only letters and digits,
// or underscores. The same name stands for the whole case in failure messages, which keeps the
// long JSON out of them.
struct ReportCase {
  std::string name;
  std::string answer;
  std::string out;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class StatusReport : public AppCmdsTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(StatusReport, PrintsTheTextReport) {
  server.answerJSON("GET", "/v1/apps/web/status", 200, GetParam().answer);
  auto r = run({"status", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, "");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/status");
}

// Memory is cut down to whole units of 1048576 bytes: 1048575 prints as 0MB and 1572864, one and a
// half units, as 1MB. Alert times are shown two hours ahead of UTC and without seconds, so 22:30Z
// on the 15th reads 00:30 on the 16th. Absent deployment and alert members drop their lines, but
// an absent release prints "none yet". Further alert lines are indented 13 columns, to where the
// values start. The last column is padded even when its message is empty, hence the spaces before
// some line feeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusReport,
    ::testing::Values(
        ReportCase{"NeverDeployed", "{" + kApp + R"(,"instances":[]})",
                   "App:         web (acme)\n"
                   "Hostname:    web.apps.example\n"
                   "Release:     none yet\n"
                   "\n" +
                       kHeader},
        // Blank lines and the trailing line feed of the alert message print
        // nothing; CPU 0.125 is a tie that goes to the even digit.
        ReportCase{
            "Everything",
            "{" + kApp +
                R"(,"release":{"id":"r3","app":"web","version":3,)"
                R"("image":"registry.example/acme/web:abc123","status":"active"},)"
                R"("deployment":{"id":"d-9","app":"web","release":3,"state":"failed",)"
                R"("message":"health check failed on web-2","events":[]},)"
                R"("instances":[)"
                R"({"id":"web-1","release":3,"server":"s1","region":"fra","state":"running",)"
                R"("health":"healthy","cpu":2,"memory":1048575},)"
                R"({"id":"web-2","release":2,"server":"s2","region":"ams","state":"crashed",)"
                R"("health":"unhealthy","cpu":0.125,"memory":1572864,"message":"exit 137"}],)"
                R"("alert":{"state":"crashloop","since":"2026-12-15T13:41:59Z",)"
                R"("message":"web-2 restarted 5 times\nlast exit 137\n\nout of memory\n",)"
                R"("notify_error":"smtp: connection refused"}})",
            "App:         web (acme)\n"
            "Hostname:    web.apps.example\n"
            "Release:     v3 active, image registry.example/acme/web:abc123\n"
            "Deployment:  failed, release v3, d-9: health check failed on web-2\n"
            "Alert:       crashloop since 2026-12-15 15:41. web-2 restarted 5 times\n"
            "             last exit 137\n"
            "             out of memory\n"
            "             Sending the alert failed: smtp: connection refused\n"
            "\n"
            "INSTANCE  RELEASE  SERVER  REGION  STATE    HEALTH     CPU   MEMORY  MESSAGE\n"
            "web-1     v3       s1      fra     running  healthy    2.00  0MB     \n"
            "web-2     v2       s2      ams     crashed  unhealthy  0.12  1MB     exit 137\n"},
        ReportCase{"DeploymentWithoutMessage",
                   "{" + kApp +
                       R"(,"deployment":{"id":"d-10","release":4,"state":"running"},)"
                       R"("instances":[{"id":"web-1","release":4,"server":"s1","region":"fra",)"
                       R"("state":"starting","health":"unknown","cpu":0,"memory":134217728}]})",
                   "App:         web (acme)\n"
                   "Hostname:    web.apps.example\n"
                   "Release:     none yet\n"
                   "Deployment:  running, release v4, d-10\n"
                   "\n"
                   "INSTANCE  RELEASE  SERVER  REGION  STATE     HEALTH   CPU   MEMORY  MESSAGE\n"
                   "web-1     v4       s1      fra     starting  unknown  0.00  128MB   \n"},
        // An empty message leaves ". " at the end; an absent time is a dash.
        ReportCase{"AlertWithOnlyANotifyError",
                   "{" + kApp +
                       R"(,"instances":[],"alert":{"state":"down",)"
                       R"("notify_error":"webhook answered 500"}})",
                   "App:         web (acme)\n"
                   "Hostname:    web.apps.example\n"
                   "Release:     none yet\n"
                   "Alert:       down since -. \n"
                   "             Sending the alert failed: webhook answered 500\n"
                   "\n" +
                       kHeader},
        ReportCase{"AlertOfOneLine",
                   "{" + kApp +
                       R"(,"instances":[],"alert":{"state":"degraded",)"
                       R"("since":"2026-12-15T22:30:00Z","message":"1 of 2 instances unhealthy"}})",
                   "App:         web (acme)\n"
                   "Hostname:    web.apps.example\n"
                   "Release:     none yet\n"
                   "Alert:       degraded since 2026-12-16 00:30. 1 of 2 instances unhealthy\n"
                   "\n" +
                       kHeader}),
    [](const auto& c) { return c.param.name; });

using StatusCmd = AppCmdsTest;

// The output is written from the decoded record, not copied from the answer: the unknown member
// "extra" is gone. Absent release, deployment and alert are left out, while the empty instance
// list stays as [].
TEST_F(StatusCmd, JsonIsTheDecodedAnswerAlone) {
  server.answerJSON("GET", "/v1/apps/web/status", 200,
                    "{" + kApp + R"(,"instances":[],"extra":true})");
  auto r = run({"status", "-a", "web", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"app\": {\n"
            "    \"id\": \"a1\",\n"
            "    \"name\": \"web\",\n"
            "    \"org\": \"acme\",\n"
            "    \"hostname\": \"web.apps.example\",\n"
            "    \"created_at\": \"2026-12-15T10:00:00Z\"\n"
            "  },\n"
            "  \"instances\": []\n"
            "}\n");
}

TEST_F(StatusCmd, JsonShowsNoTextLinesWhateverTheAnswerHolds) {
  server.answerJSON("GET", "/v1/apps/web/status", 200,
                    "{" + kApp +
                        R"(,"deployment":{"id":"d-9","release":3,"state":"succeeded"},)"
                        R"("instances":[{"id":"web-1","release":3,"cpu":0.5,"memory":1}],)"
                        R"("alert":{"state":"down","since":"2026-12-15T13:41:59Z"}})");
  auto r = run({"status", "-a", "web", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The match is case-sensitive, so the JSON member names "deployment" and "alert" do not trip it;
  // only the labels of the text report would.
  for (const char* label : {"App:", "Hostname:", "Release:", "Deployment:", "Alert:", "INSTANCE"}) {
    EXPECT_THAT(r.out, Not(HasSubstr(label)));
  }
  // Parsing all of the output also proves that nothing follows the JSON value, since the parser
  // refuses trailing text by throwing.
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["deployment"]["id"], "d-9");
  EXPECT_EQ(j["instances"][0]["cpu"], 0.5);
  EXPECT_EQ(j["alert"]["state"], "down");
  EXPECT_FALSE(j.contains("release"));
}

// The report must not be started before the answer is known to be good, so standard output stays
// empty. The message takes the answer's detail and adds the HTTP status.
TEST_F(StatusCmd, ApiErrorPrintsNoPartialReport) {
  server.answerJSON("GET", "/v1/apps/ghost/status", 404,
                    R"({"title":"Not Found","detail":"app ghost not found"})");
  auto r = run({"status", "-a", "ghost"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: app ghost not found (HTTP 404)\n");
}

// The app is named by flag or config file, never by a bare word. The mistake is found before the
// server is contacted, which the empty request list shows.
TEST_F(StatusCmd, AnyArgumentIsAUsageError) {
  auto r = run({"status", "web"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "Error: unknown command \"web\" for \"quarn status\"\n"
            "Run 'quarn status --help' for usage.\n");
  EXPECT_TRUE(server.requests().empty());
}

// The answer is set for the app "web" alone, so success means that the name was read from the
// file. The unknown key under [build] must not stop a command that needs only the app name.
TEST_F(StatusCmd, AppComesFromTheConfigFileWhenNoFlagNamesIt) {
  std::string path = fx.dir.write("other.toml", "app = \"web\"\n[build]\nunknown = 1\n");
  server.answerJSON("GET", "/v1/apps/web/status", 200, "{" + kApp + R"(,"instances":[]})");
  auto r = run({"status", "--config", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace quarn::cli
