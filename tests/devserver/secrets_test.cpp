/*
 * Checks over HTTP how an app's secrets are set, staged, unset and refused. The tests post JSON
 * and read from the answer whether it names a deployment and which secrets the app now has, with
 * their staged flags. Refused requests are read as a problem that names the place of the error.
 */
#include "api/secrets.h"

#include "fixture.h"

namespace quarn::devserver {
namespace {

using SecretsTest = DevServerTest;

TEST_F(SecretsTest, DigestsAreTheFirstSixteenHexDigitsOfTheValuesSha256) {
  Answer a = post("/v1/apps/web/secrets", app,
                  R"({"values":{"API_KEY":"s3cret","EMPTY":""},"stage":true})");
  ASSERT_EQ(a.status, 200) << a.body;
  auto changed = decoded<api::SecretsChanged>(a);
  EXPECT_FALSE(changed.deployment.has_value());
  ASSERT_EQ(changed.secrets.size(), 2u);
  EXPECT_EQ(changed.secrets[0].name, "API_KEY");
  EXPECT_EQ(changed.secrets[0].digest, "1e1f1d108872e805");
  EXPECT_EQ(changed.secrets[1].digest, "e3087984750d5427");
  EXPECT_TRUE(changed.secrets[0].staged);
  // The value itself is in no answer.
  EXPECT_EQ(get("/v1/apps/web/secrets", app).body.find("s3cret"), std::string::npos);
}

TEST_F(SecretsTest, AChangeWithoutStagingDeploysAndClearsWhatWasStaged) {
  post("/v1/apps/web/secrets", app, R"({"values":{"A":"1"},"stage":true})");
  auto changed =
      decoded<api::SecretsChanged>(post("/v1/apps/web/secrets", app, R"({"values":{"B":"2"}})"));
  ASSERT_TRUE(changed.deployment.has_value());
  // web is already deployed, so a change without the stage flag deploys at once. It takes the
  // staged A along, and staging A used up no release number of its own.
  EXPECT_EQ(changed.deployment->release, 2);
  for (const api::Secret& s : changed.secrets)
    EXPECT_FALSE(s.staged) << s.name;
  EXPECT_EQ(waitForEnd("web", changed.deployment->id).state, "succeeded");

  auto unset = decoded<api::SecretsChanged>(
      post("/v1/apps/web/secrets/unset", app, R"({"names":["A"],"stage":true})"));
  EXPECT_FALSE(unset.deployment.has_value());
  // A leaves the list as soon as its removal is staged, though nothing was deployed.
  ASSERT_EQ(unset.secrets.size(), 1u);
  EXPECT_EQ(unset.secrets[0].name, "B");
}

TEST_F(SecretsTest, BeforeTheFirstDeployAChangeWaitsStaged) {
  ASSERT_EQ(post("/v1/apps", org, R"({"name":"fresh","org":"acme"})").status, 201);
  auto changed =
      decoded<api::SecretsChanged>(post("/v1/apps/fresh/secrets", org, R"({"values":{"A":"1"}})"));
  // The request doesn't ask for staging; without an earlier deployment the secret is staged all
  // the same.
  EXPECT_FALSE(changed.deployment.has_value());
  ASSERT_EQ(changed.secrets.size(), 1u);
  EXPECT_TRUE(changed.secrets[0].staged);
}

TEST_F(SecretsTest, BrokenNamesAndEmptyRequestsAre422) {
  struct Case {
    std::string path, body, location;
  };
  // Each case breaks one rule, so one error is expected. Its location names a value by key, as in
  // body.values.1A, and a list entry by index, as in body.names[0].
  for (const Case& c :
       {Case{"/v1/apps/web/secrets", R"({"values":{}})", "body.values"},
        Case{"/v1/apps/web/secrets", R"({"values":{"1A":"x"}})", "body.values.1A"},
        Case{"/v1/apps/web/secrets/unset", R"({"names":[]})", "body.names"},
        Case{"/v1/apps/web/secrets/unset", R"({"names":["NOPE"]})", "body.names[0]"}}) {
    Answer a = post(c.path, app, c.body);
    EXPECT_EQ(a.status, 422) << c.body;
    auto p = problemOf(a);
    ASSERT_EQ(p.errors.size(), 1u) << a.body;
    EXPECT_EQ(p.errors[0].first, c.location);
  }
}

}  // namespace
}  // namespace quarn::devserver
