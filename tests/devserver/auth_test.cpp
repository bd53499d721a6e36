/*
 * Checks over HTTP whom a token speaks for and what it may reach. The fixture supplies one token
 * of each kind: op for the operator, org for the organisation acme and app for acme's app web.
 * Tests about foreign data first use op to create a second organisation, globex, with the app
 * shop. Successful answers are decoded into API types, while refusals are read as problems whose
 * detail text must name the reason.
 */
#include "api/apps.h"
#include "api/info.h"
#include "api/orgs.h"
#include "fixture.h"

namespace quarn::devserver {
namespace {

using AuthTest = DevServerTest;

TEST_F(AuthTest, InfoNamesTheCallerOfEachSeededToken) {
  struct Case {
    std::string token, kind, org, app;
  };
  // An empty field means the caller has no such scope: the operator has neither organisation nor
  // app, and the organisation token has no app. The app token reports both its app and the
  // organisation that owns it.
  for (const Case& c : {Case{op, "operator", "", ""}, Case{org, "org", "acme", ""},
                        Case{app, "app", "acme", "web"}}) {
    Answer a = get("/v1/info", c.token);
    ASSERT_EQ(a.status, 200) << a.body;
    auto info = decoded<api::Info>(a);
    EXPECT_EQ(info.caller.kind, c.kind);
    EXPECT_EQ(info.caller.org, c.org);
    EXPECT_EQ(info.caller.app, c.app);
    EXPECT_TRUE(info.caller.tokenId.starts_with("tok_")) << info.caller.tokenId;
    EXPECT_EQ(info.appDomain, "apps.localhost");
    EXPECT_EQ(info.registry, "registry.localhost:5000");
  }
}

TEST_F(AuthTest, SeededSecretsNameTheirKindAndDiffer) {
  EXPECT_TRUE(op.starts_with("quarn_operator_")) << op;
  EXPECT_TRUE(org.starts_with("quarn_org_")) << org;
  EXPECT_TRUE(app.starts_with("quarn_app_")) << app;
  // At least 32 characters must follow the prefix, so the prefix alone does not make a token.
  EXPECT_GE(op.size(), std::string("quarn_operator_").size() + 32);
  // This server is never started; the seeds exist once it is constructed. Two servers must not
  // share tokens.
  DevServer other(options());
  EXPECT_NE(other.seeds().operatorToken, op);
}

TEST_F(AuthTest, MissingMalformedOrUnknownTokensAre401Problems) {
  struct Case {
    std::string authorization, detail;
  };
  // The last case adds one character to a valid token, so matching only the beginning of a token
  // would be caught.
  for (const Case& c : {Case{"", "missing bearer token"}, Case{"Basic abc", "must be Bearer"},
                        Case{"Bearer quarn_org_nope", "unknown or revoked token"},
                        Case{"Bearer " + op + "x", "unknown or revoked token"}}) {
    httplib::Headers h;
    // An empty string stands for no header at all, which is a different case from a header with an
    // empty value.
    if (!c.authorization.empty()) h.emplace("Authorization", c.authorization);
    auto r = client_->Get("/v1/info", h);
    // The result is empty when no HTTP answer came, so it must be checked before it is used.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401) << c.authorization;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/problem+json");
    EXPECT_EQ(r->get_header_value("WWW-Authenticate"), "Bearer");
    Problem p = problemOf(Answer{r->status, r->body, r->headers});
    EXPECT_EQ(p.status, 401);
    EXPECT_NE(p.detail.find(c.detail), std::string::npos) << p.detail;
  }
}

TEST_F(AuthTest, EachTokenKindReachesOnlyWhatItMay) {
  // A second organisation with an app, so that "another" exists.
  ASSERT_EQ(post("/v1/orgs", op, R"({"slug":"globex","name":"Globex"})").status, 201);
  ASSERT_EQ(post("/v1/apps", op, R"({"name":"shop","org":"globex"})").status, 201);
  struct Case {
    const char* who;
    std::string method, path, body;
    int status;
    std::string detail;  // part of the problem's detail, for refusals
  };
  // The cases run in order against one server and the first one really creates initech, so a new
  // case that creates something needs an unused name. The organisation token gets 403 for shop,
  // which another organisation owns, but 404 for nope, which nobody owns. It may read acme but not
  // change its app limit.
  std::vector<Case> cases = {
      {"operator", "POST", "/v1/orgs", R"({"slug":"initech","name":"Initech"})", 201, ""},
      {"org", "POST", "/v1/orgs", R"({"slug":"hooli","name":"Hooli"})", 403,
       "only an operator token"},
      {"org", "PATCH", "/v1/orgs/acme", R"({"max_apps":3})", 403, "only an operator token"},
      {"org", "GET", "/v1/servers", "", 403, "only an operator token"},
      {"app", "GET", "/v1/servers", "", 403, "only an operator token"},
      {"operator", "GET", "/v1/servers", "", 200, ""},
      {"org", "GET", "/v1/orgs/acme", "", 200, ""},
      {"org", "GET", "/v1/orgs/globex", "", 403, "belongs to organisation acme"},
      {"org", "GET", "/v1/apps/shop", "", 403, "belongs to organisation acme"},
      {"org", "GET", "/v1/apps/web", "", 200, ""},
      {"app", "GET", "/v1/apps/web/status", "", 200, ""},
      {"app", "GET", "/v1/apps/shop", "", 403, "may only manage the app web"},
      {"app", "GET", "/v1/orgs/acme", "", 403, "app token may only manage its app web"},
      {"app", "POST", "/v1/tokens", R"({"kind":"app","app":"web","name":"x"})", 403,
       "may not create tokens"},
      {"org", "GET", "/v1/apps/nope", "", 404, "app nope not found"},
      {"operator", "GET", "/v1/orgs/nope", "", 404, "organisation nope not found"},
      {"operator", "GET", "/v1/nothing/here", "", 404, "no route for GET /v1/nothing/here"},
  };
  for (const Case& c : cases) {
    // Any name other than operator or org selects the app token.
    std::string token = std::string(c.who) == "operator" ? op
                        : std::string(c.who) == "org"    ? org
                                                         : app;
    Answer a = send(c.method, c.path, token, c.body);
    EXPECT_EQ(a.status, c.status) << c.who << " " << c.method << " " << c.path << ": " << a.body;
    // Successful answers are not problems, so their body is not parsed as one.
    if (!c.detail.empty()) {
      EXPECT_NE(problemOf(a).detail.find(c.detail), std::string::npos) << c.path << ": " << a.body;
    }
  }
}

TEST_F(AuthTest, ListsShowOnlyWhatTheTokenSees) {
  ASSERT_EQ(post("/v1/orgs", op, R"({"slug":"globex","name":"Globex"})").status, 201);
  ASSERT_EQ(post("/v1/apps", op, R"({"name":"shop","org":"globex"})").status, 201);
  // Keeps the order of the answer, so the comparisons below check order too: shop comes before web
  // although web was there first.
  auto names = [&](const std::string& token) {
    std::vector<std::string> out;
    for (const api::App& a : decoded<api::AppList>(get("/v1/apps", token)).apps)
      out.push_back(a.name);
    return out;
  };
  EXPECT_EQ(names(op), (std::vector<std::string>{"shop", "web"}));
  EXPECT_EQ(names(org), (std::vector<std::string>{"web"}));
  EXPECT_EQ(names(app), (std::vector<std::string>{"web"}));
  // globex exists by now, so a single entry shows that the list is filtered by token.
  auto orgs = decoded<api::OrgList>(get("/v1/orgs", org));
  ASSERT_EQ(orgs.orgs.size(), 1u);
  EXPECT_EQ(orgs.orgs[0].slug, "acme");
}

}  // namespace
}  // namespace quarn::devserver
