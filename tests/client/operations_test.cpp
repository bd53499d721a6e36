/*
 * Checks the HTTP requests that the client's operations send and how the answers come back. Each
 * row of the two tables pairs a call with the method, path, query and body it must produce. A
 * parameterised test starts a server for the row, runs the call and compares the one recorded
 * request with the row. Calls that return data pass through an adapter that drops the value, so
 * every row has the same signature. The plain tests at the end cover the answer side: deletions
 * that accept various success answers, a decoded result and an API error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "client/client.h"
#include "client/test_server.h"

namespace quarn::client {
namespace {

using testing::sentPath;
using testing::TestServer;

// Drops the value of a Result and keeps its error, so that a call returning data fits the Status
// signature of a row. Calls such as DeleteApp that give a Status already are used in the tables
// without it.
template <class T>
quarn::Status done(const Result<T>& r) {
  if (!r) return fail(r.error());
  return {};
}

// One call and the request it must put on the wire. The path is written escaped, as "a%20b%2Fc"
// for the argument "a b/c", and the query without its question mark, so an empty query means that
// none was sent.
struct OpCase {
  std::string name;
  // The client comes in as const, so a row can call only its const operations.
  std::function<quarn::Status(const Client&, sys::Context&)> run;
  std::string method;
  std::string path;
  std::string query;
  std::optional<std::string> body;  // absent: no body and no Content-Type
};

// Test names already say which case failed.
void PrintTo(const OpCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state: each case builds its own server and client, so rows can run alone or in any
// order.
class Operations : public ::testing::TestWithParam<OpCase> {};

// Runs once for each row of both tables. The call has to succeed on the server's default answer,
// 200 with {}, before its request is looked at, so every operation listed must be able to decode
// an empty object or ignore it.
TEST_P(Operations, SendTheirRequest) {
  const auto& c = GetParam();
  // Declared before the client so that it is destroyed after it; the client needs its address,
  // which is known once the server is constructed.
  TestServer server;
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  auto st = c.run(cl, ctx);
  ASSERT_TRUE(st) << st.error().text();
  // Exactly one request may arrive. A retry or an extra lookup inside an operation fails here, and
  // last() below is sure to have something to return.
  ASSERT_EQ(server.requests().size(), 1u);
  auto req = server.last();
  EXPECT_EQ(req.method, c.method);
  // Compared as sent, before any decoding. A decoded path would make a%2Fb and a/b look alike and
  // hide a missing escape.
  EXPECT_EQ(sentPath(req), c.path);
  EXPECT_EQ(req.query, c.query);
  // The body is compared byte for byte, so the order of the JSON keys and the lack of spaces
  // count. headerValues gives a list, so a Content-Type sent twice fails just as a missing one
  // does.
  if (c.body) {
    EXPECT_EQ(req.body, *c.body);
    EXPECT_EQ(req.headerValues("Content-Type"), std::vector<std::string>{"application/json"});
  } else {
    // POST rows without a request body, such as Restart, come here too. The expected list of
    // header values is empty, which a header present with an empty value would not match.
    EXPECT_EQ(req.body, "");
    EXPECT_EQ(req.headerValues("Content-Type"), std::vector<std::string>{});
  }
}

using C = const Client&;
using X = sys::Context&;

// Rows for organisations, billing and tokens. Optional arguments come in pairs to pin what is left
// out: an empty month or org gives no query and an empty billing email gives {}, whereas an empty
// webhook is still sent. The function at the end names each case after its row, so names must be
// unique within the suite and use only letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Organisations, Operations,
    ::testing::Values(
        OpCase{"Info", [](C c, X x) { return done(c.Info(x)); }, "GET", "/v1/info", "", {}},
        OpCase{
            "Org", [](C c, X x) { return done(c.Org(x, "acme")); }, "GET", "/v1/orgs/acme", "", {}},
        OpCase{"OrgEscaped",
               [](C c, X x) { return done(c.Org(x, "a b/c")); },
               "GET",
               "/v1/orgs/a%20b%2Fc",
               "",
               {}},
        OpCase{"UpdateOrgZeroApps",
               [](C c, X x) {
                 // Zero is a value here and not an absence: maxApps set to 0 must arrive as
                 // {"max_apps":0}, while the fields left alone must not appear in the body.
                 api::UpdateOrgRequest req;
                 req.maxApps = 0;
                 return done(c.UpdateOrg(x, "acme", req));
               },
               "PATCH", "/v1/orgs/acme", "", R"({"max_apps":0})"},
        OpCase{"AlertChannels",
               [](C c, X x) { return done(c.AlertChannels(x, "acme")); },
               "GET",
               "/v1/orgs/acme/alerts",
               "",
               {}},
        OpCase{"SetAlertChannelsBoth",
               [](C c, X x) {
                 // With both channels given, both keys are sent, emails before webhook.
                 return done(c.SetAlertChannels(x, "acme", std::vector<std::string>{"a@x.example"},
                                                "https://hooks.example/1"));
               },
               "PATCH", "/v1/orgs/acme/alerts", "",
               R"({"emails":["a@x.example"],"webhook":"https://hooks.example/1"})"},
        OpCase{"SetAlertChannelsEmptyListOnly",
               [](C c, X x) {
                 // An empty list and nullopt differ: the list is sent as [], while nullopt leaves
                 // its key out. The next row turns this round, with "" sent as the webhook and no
                 // emails key.
                 return done(
                     c.SetAlertChannels(x, "acme", std::vector<std::string>{}, std::nullopt));
               },
               "PATCH", "/v1/orgs/acme/alerts", "", R"({"emails":[]})"},
        OpCase{"SetAlertChannelsEmptyWebhookOnly",
               [](C c, X x) { return done(c.SetAlertChannels(x, "acme", std::nullopt, "")); },
               "PATCH", "/v1/orgs/acme/alerts", "", R"({"webhook":""})"},
        OpCase{"TestAlertChannels",
               [](C c, X x) { return done(c.TestAlertChannels(x, "acme")); },
               "POST",
               "/v1/orgs/acme/alerts/test",
               "",
               {}},
        OpCase{"UsageForAMonth",
               [](C c, X x) { return done(c.Usage(x, "acme", "2026-12")); },
               "GET",
               "/v1/orgs/acme/usage",
               "month=2026-12",
               {}},
        OpCase{"UsageThisMonth",
               [](C c, X x) { return done(c.Usage(x, "acme", "")); },
               "GET",
               "/v1/orgs/acme/usage",
               "",
               {}},
        OpCase{"Billing",
               [](C c, X x) { return done(c.Billing(x, "acme")); },
               "GET",
               "/v1/orgs/acme/billing",
               "",
               {}},
        OpCase{"BillingSetupWithEmail",
               [](C c, X x) { return done(c.BillingSetup(x, "acme", "pay@acme.example")); }, "POST",
               "/v1/orgs/acme/billing/setup", "", R"({"email":"pay@acme.example"})"},
        OpCase{"BillingSetupWithoutEmail",
               [](C c, X x) { return done(c.BillingSetup(x, "acme", "")); }, "POST",
               "/v1/orgs/acme/billing/setup", "", "{}"},
        OpCase{"BillingPortal",
               [](C c, X x) { return done(c.BillingPortal(x, "acme")); },
               "POST",
               "/v1/orgs/acme/billing/portal",
               "",
               {}},
        OpCase{"ListTokensOfOrg",
               [](C c, X x) { return done(c.ListTokens(x, "acme")); },
               "GET",
               "/v1/tokens",
               "org=acme",
               {}},
        OpCase{"ListTokensAll",
               [](C c, X x) { return done(c.ListTokens(x, "")); },
               "GET",
               "/v1/tokens",
               "",
               {}},
        OpCase{"RevokeToken",
               [](C c, X x) { return c.RevokeToken(x, "tok/1"); },
               "DELETE",
               "/v1/tokens/tok%2F1",
               "",
               {}}),
    [](const auto& p) { return p.param.name; });

// Rows for apps and what belongs to them. Names inside a path are escaped as a single segment, so
// the app "a/b" becomes a%2Fb and cannot add a path level. Zero depends on the operation: Rollback
// with 0 sends {}, but Scale with 0 sends {"count":0}, because there nullopt marks the absent
// count. Empty size and region are left out of CreateVolume.
INSTANTIATE_TEST_SUITE_P(
    Apps, Operations,
    ::testing::Values(
        OpCase{"ListAppsOfOrg",
               [](C c, X x) { return done(c.ListApps(x, "acme")); },
               "GET",
               "/v1/apps",
               "org=acme",
               {}},
        OpCase{"ListAppsAll",
               [](C c, X x) { return done(c.ListApps(x, "")); },
               "GET",
               "/v1/apps",
               "",
               {}},
        OpCase{"GetApp",
               [](C c, X x) { return done(c.GetApp(x, "web")); },
               "GET",
               "/v1/apps/web",
               "",
               {}},
        OpCase{"DeleteApp",
               [](C c, X x) { return c.DeleteApp(x, "web"); },
               "DELETE",
               "/v1/apps/web",
               "",
               {}},
        OpCase{"Status",
               [](C c, X x) { return done(c.Status(x, "web")); },
               "GET",
               "/v1/apps/web/status",
               "",
               {}},
        OpCase{"Metrics",
               [](C c, X x) { return done(c.Metrics(x, "web")); },
               "GET",
               "/v1/apps/web/metrics",
               "",
               {}},
        OpCase{"ListSecrets",
               [](C c, X x) { return done(c.ListSecrets(x, "web")); },
               "GET",
               "/v1/apps/web/secrets",
               "",
               {}},
        OpCase{"SetSecrets",
               [](C c, X x) {
                 return done(c.SetSecrets(x, "web", {{"B", "2"}, {"A", "<1>"}}, false));
               },
               "POST", "/v1/apps/web/secrets", "", R"({"values":{"A":"\u003c1\u003e","B":"2"}})"},
        OpCase{"SetSecretsStaged",
               [](C c, X x) {
                 // With true, stage follows the values as a second key.
                 return done(c.SetSecrets(x, "web", {{"A", "1"}}, true));
               },
               "POST", "/v1/apps/web/secrets", "", R"({"values":{"A":"1"},"stage":true})"},
        OpCase{"UnsetSecrets",
               [](C c, X x) {
                 // The names travel as a JSON array, not as an object like the values of
                 // SetSecrets; stage is written because it is true.
                 return done(c.UnsetSecrets(x, "web", {"A", "B"}, true));
               },
               "POST", "/v1/apps/web/secrets/unset", "", R"({"names":["A","B"],"stage":true})"},
        // The config's own form belongs to the config codec; here it only
        // has to arrive whole under "config".
        OpCase{"CreateDeployment",
               [](C c, X x) {
                 // The app name appears twice: the argument forms the path, and the config carries
                 // its own copy in the body.
                 api::CreateDeploymentRequest req;
                 req.image = "reg.example/acme/web:v2";
                 req.config.app = "web";
                 return done(c.CreateDeployment(x, "web", req));
               },
               "POST", "/v1/apps/web/deployments", "",
               [] {
                 // Encodes a Config equal to the one in the request, since the two texts must
                 // match. The literal parts around it pin the order, image first and then config.
                 // The lambda is called on the spot, while the table is being built.
                 appconfig::Config config;
                 config.app = "web";
                 return R"({"image":"reg.example/acme/web:v2","config":)" + json::encode(config) +
                        "}";
               }()},
        OpCase{"ListReleases",
               [](C c, X x) { return done(c.ListReleases(x, "web")); },
               "GET",
               "/v1/apps/web/releases",
               "",
               {}},
        OpCase{"GetDeployment",
               [](C c, X x) { return done(c.GetDeployment(x, "web", "d 1")); },
               "GET",
               "/v1/apps/web/deployments/d%201",
               "",
               {}},
        OpCase{"RollbackToPrevious", [](C c, X x) { return done(c.Rollback(x, "web", 0)); }, "POST",
               "/v1/apps/web/rollback", "", "{}"},
        OpCase{"RollbackToVersion", [](C c, X x) { return done(c.Rollback(x, "web", 7)); }, "POST",
               "/v1/apps/web/rollback", "", R"({"version":7})"},
        OpCase{"Restart",
               [](C c, X x) { return done(c.Restart(x, "web")); },
               "POST",
               "/v1/apps/web/restart",
               "",
               {}},
        OpCase{"ScaleMemoryOnly",
               [](C c, X x) { return done(c.Scale(x, "web", std::nullopt, "512mb")); }, "POST",
               "/v1/apps/web/scale", "", R"({"memory":"512mb"})"},
        OpCase{"ScaleToZero", [](C c, X x) { return done(c.Scale(x, "web", 0, std::nullopt)); },
               "POST", "/v1/apps/web/scale", "", R"({"count":0})"},
        OpCase{"ScaleBoth", [](C c, X x) { return done(c.Scale(x, "web", 3, "1gb")); }, "POST",
               "/v1/apps/web/scale", "", R"({"count":3,"memory":"1gb"})"},
        OpCase{"AddCert", [](C c, X x) { return done(c.AddCert(x, "web", "www.example.com")); },
               "POST", "/v1/apps/web/certs", "", R"({"hostname":"www.example.com"})"},
        OpCase{"ListCerts",
               [](C c, X x) { return done(c.ListCerts(x, "web")); },
               "GET",
               "/v1/apps/web/certs",
               "",
               {}},
        OpCase{"GetCert",
               [](C c, X x) { return done(c.GetCert(x, "web", "www.example.com")); },
               "GET",
               "/v1/apps/web/certs/www.example.com",
               "",
               {}},
        OpCase{"DeleteCert",
               [](C c, X x) { return c.DeleteCert(x, "web", "www.example.com"); },
               "DELETE",
               "/v1/apps/web/certs/www.example.com",
               "",
               {}},
        OpCase{"ListVolumes",
               [](C c, X x) { return done(c.ListVolumes(x, "web")); },
               "GET",
               "/v1/apps/web/volumes",
               "",
               {}},
        OpCase{"CreateVolumeWithDefaults",
               [](C c, X x) { return done(c.CreateVolume(x, "web", "data", "", "")); }, "POST",
               "/v1/apps/web/volumes", "", R"({"name":"data"})"},
        OpCase{"CreateVolume",
               [](C c, X x) { return done(c.CreateVolume(x, "web", "data", "2gb", "eu")); }, "POST",
               "/v1/apps/web/volumes", "", R"({"name":"data","size":"2gb","region":"eu"})"},
        OpCase{"ExtendVolume",
               [](C c, X x) { return done(c.ExtendVolume(x, "web", "data", "4gb")); }, "POST",
               "/v1/apps/web/volumes/data/extend", "", R"({"size":"4gb"})"},
        OpCase{"DestroyVolume",
               [](C c, X x) { return c.DestroyVolume(x, "web", "data"); },
               "DELETE",
               "/v1/apps/web/volumes/data",
               "",
               {}},
        OpCase{"AppNameWithSlash",
               [](C c, X x) { return done(c.ListVolumes(x, "a/b")); },
               "GET",
               "/v1/apps/a%2Fb/volumes",
               "",
               {}}),
    [](const auto& p) { return p.param.name; });

// Deletions have nothing to decode, so the success status alone decides. Each of the four answers
// is tried with each of the four calls, 16 combinations in all.
TEST(Operations, DeletionsAcceptAnySuccessAnswer) {
  struct Answer {
    int status;
    std::string body;
  };
  // 200 comes with and without a body, 202 carries text that a JSON decoder would reject, and 204
  // has no body by definition.
  const Answer answers[] = {{200, "{}"}, {200, ""}, {202, "queued, not JSON"}, {204, ""}};
  // The failure message shows a call by its index here, so "deletion 1" is RevokeToken.
  const std::function<quarn::Status(C, X)> deletions[] = {
      [](C c, X x) { return c.DeleteApp(x, "web"); },
      [](C c, X x) { return c.RevokeToken(x, "tok_1"); },
      [](C c, X x) { return c.DeleteCert(x, "web", "www.example.com"); },
      [](C c, X x) { return c.DestroyVolume(x, "web", "data"); },
  };
  for (const auto& a : answers) {
    TestServer server;
    // Sets the answer for requests that no route claims. This test adds no route, so all four
    // deletions receive it.
    server.answerUnmatched(a.status, a.body);
    Client cl = New(server.url(), "t");
    sys::Context ctx;
    for (size_t i = 0; i < std::size(deletions); ++i) {
      auto st = deletions[i](cl, ctx);
      // EXPECT lets the loop go on, so one failing deletion does not hide the others. The message
      // is evaluated only on failure, when there is an error to read.
      EXPECT_TRUE(st) << "deletion " << i << " on " << a.status << " " << a.body << ": "
                      << st.error().text();
    }
  }
}

// Follows one answer through decoding, down to a list of nested objects and a timestamp with an
// offset.
TEST(Operations, ReturnTheDecodedAnswer) {
  TestServer server;
  server.answerJSON("POST", "/v1/apps/web/restart", 200,
                    R"({"id":"d1","app":"web","release":4,"state":"running","events":[)"
                    R"({"time":"2026-01-02T03:04:05+02:00","message":"pulling"}]})");
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  auto d = cl.Restart(ctx, "web");
  // Has to stop the test on failure, because the lines below dereference the result.
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->id, "d1");
  EXPECT_EQ(d->release, 4);
  // Stops on a wrong count, as events[0] is read next.
  ASSERT_EQ(d->events.size(), 1u);
  EXPECT_EQ(d->events[0].message, "pulling");
  // Formatting must give back the text that was sent, so the offset has to survive decoding. A
  // time converted to UTC would show 01:04:05 instead.
  EXPECT_EQ(formatRFC3339(d->events[0].time), "2026-01-02T03:04:05+02:00");
}

// An error status must come back as an Error built from the JSON body, even for a deletion, which
// ignores the body of a success.
TEST(Operations, PassOnTheApiError) {
  TestServer server;
  // Bound to this method and path. A request to another place would get the default 200, and the
  // check for failure below would catch it.
  server.answerJSON("DELETE", "/v1/apps/web/volumes/data", 404,
                    R"({"title":"Not Found","detail":"volume data not found"})");
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  auto st = cl.DestroyVolume(ctx, "web", "data");
  ASSERT_FALSE(st);
  // The text joins the detail and the status; the title does not appear when a detail is given.
  EXPECT_EQ(st.error().text(), "volume data not found (HTTP 404)");
  // The status is kept as a number too, so callers need not parse it out of the text.
  EXPECT_EQ(st.error().httpStatus(), 404);
}

}  // namespace
}  // namespace quarn::client
