#include "api/releases.h"
#include "api/status.h"
#include "fixture.h"

namespace quarn::devserver {
namespace {

class DeploymentsTest : public DevServerTest {
 protected:
  // Pastes both arguments into the body as raw text, image between quotes and config as a bare
  // object. So image must hold nothing that needs JSON escaping, and config must be valid JSON
  // itself. The default asks for two instances, which the instance counts in the tests rely on.
  Answer deploy(
      const std::string& image,
      const std::string& config = R"({"app":"web","scale":{"count":2,"memory":"256mb"}})") {
    return post("/v1/apps/web/deployments", app,
                R"({"image":")" + image + R"(","config":)" + config + "}");
  }
};

TEST_F(DeploymentsTest, ADeploymentRunsThroughItsEventsAndGoesLive) {
  Answer created = deploy("registry.localhost:5000/acme/web:abc123");
  ASSERT_EQ(created.status, 201) << created.body;
  auto d = decoded<api::Deployment>(created);
  // The fixture's 200 ms run time keeps the deployment running when this answer is written. With
  // no run time it would already be over, as InstantDeploymentsTest shows.
  EXPECT_EQ(d.state, "running");
  EXPECT_EQ(d.release, 2);  // the seeded app already has v1
  EXPECT_EQ(d.app, "web");
  ASSERT_FALSE(d.events.empty());
  EXPECT_EQ(d.events[0].message, "Release v2 created from registry.localhost:5000/acme/web:abc123");

  // Every fetch shows the events seen before, in order, and maybe more.
  std::vector<api::Event> seen = d.events;
  // The deadline turns a deployment that never ends into a failed state check below instead of a
  // hanging test. Sleeping 15 ms between fetches of a 200 ms run gives up to about 13 looks at the
  // growing event list.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (d.state == "running" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    d = decoded<api::Deployment>(get("/v1/apps/web/deployments/" + d.id, app));
    // This has to be an ASSERT: the next loop indexes d.events up to seen.size(), so a shorter
    // list would be read past its end.
    ASSERT_GE(d.events.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_EQ(d.events[i], seen[i]) << i;
    for (size_t i = 1; i < d.events.size(); ++i) {
      // Equal times pass, since two events may carry the same stamp; only a step backwards fails.
      EXPECT_LE(d.events[i - 1].time.unixNanos(), d.events[i].time.unixNanos());
    }
    seen = d.events;
  }
  EXPECT_EQ(d.state, "succeeded");
  EXPECT_EQ(d.message, "");
  EXPECT_EQ(d.events.back().message, "Release v2 is live");

  auto status = decoded<api::AppStatus>(get("/v1/apps/web/status", app));
  // An empty optional must not be dereferenced, so the test stops here if there is no live
  // release.
  ASSERT_TRUE(status.release.has_value());
  EXPECT_EQ(status.release->version, 2);
  EXPECT_EQ(status.release->status, "active");
  EXPECT_EQ(status.app.release, 2);
  ASSERT_TRUE(status.deployment.has_value());
  // The status names the latest deployment even after it has ended.
  EXPECT_EQ(status.deployment->id, d.id);
  ASSERT_EQ(status.instances.size(), 2u);
  EXPECT_EQ(status.instances[0].release, 2);
  EXPECT_EQ(status.instances[0].id, "web-1");

  auto releases = decoded<api::ReleaseList>(get("/v1/apps/web/releases", app));
  ASSERT_EQ(releases.releases.size(), 2u);
  EXPECT_EQ(releases.releases[0].version, 2);  // newest first
  EXPECT_EQ(releases.releases[0].status, "active");
  EXPECT_EQ(releases.releases[0].createdBy, "devserver web");
  EXPECT_EQ(releases.releases[0].config.scale.count, 2);
  // Index 1 is the seeded v1, which gave up its active status when v2 went live.
  EXPECT_EQ(releases.releases[1].status, "superseded");
}

TEST_F(DeploymentsTest, AnImageWithFailInItFailsWithAReasonAndLeavesTheLiveRelease) {
  // The tag decides the outcome: an image with fail in its name makes the run end as failed. The
  // create request itself is still accepted, so the failure shows only after waiting.
  auto d = decoded<api::Deployment>(deploy("registry.localhost:5000/acme/web:will-fail"));
  d = waitForEnd("web", d.id);
  EXPECT_EQ(d.state, "failed");
  EXPECT_NE(d.message.find("exited with status 1"), std::string::npos) << d.message;
  // The reason must fit on one line, unlike the crashloop alert's message, which is expected to
  // span several.
  EXPECT_EQ(d.message.find('\n'), std::string::npos);
  auto status = decoded<api::AppStatus>(get("/v1/apps/web/status", app));
  ASSERT_TRUE(status.release.has_value());
  // The status keeps pointing at v1 because v2 never went live. The release list still records v2,
  // as failed, at index 0.
  EXPECT_EQ(status.release->version, 1);
  auto releases = decoded<api::ReleaseList>(get("/v1/apps/web/releases", app));
  EXPECT_EQ(releases.releases[0].status, "failed");
  EXPECT_EQ(releases.releases[1].status, "active");
}

TEST_F(DeploymentsTest, BrokenRequestsAre422WithEveryRuleAndItsLocation) {
  // The expected locations are compared as a whole vector, so both their number and their order
  // matter.
  struct Case {
    std::string body;
    std::vector<std::string> locations;
  };
  // Errors come in the server's own checking order, not in the order of the body: the fourth case
  // sends deploy before http, yet http.port is expected first. A bad variable name is reported at
  // body.config.env without its key.
  std::vector<Case> cases = {
      {R"({"image":"","config":{"app":"web"}})", {"body.image"}},
      {R"({"image":"x","config":{"app":"shop","org":"globex"}})",
       {"body.config.app", "body.config.org"}},
      {R"({"image":"x","config":{"app":"web","scale":{"count":-1,"memory":"1mb"}}})",
       {"body.config.scale.count", "body.config.scale.memory"}},
      {R"({"image":"x","config":{"app":"web","deploy":{"strategy":"yolo"},"http":{"port":0}}})",
       {"body.config.http.port", "body.config.deploy.strategy"}},
      {R"({"image":"x","config":{"app":"web","env":{"1X":"y"}}})", {"body.config.env"}},
  };
  for (const Case& c : cases) {
    Answer a = post("/v1/apps/web/deployments", app, c.body);
    // EXPECT rather than ASSERT lets the remaining cases run when one fails; the streamed body
    // tells which one it was.
    EXPECT_EQ(a.status, 422) << c.body;
    std::vector<std::string> locations;
    for (const auto& [location, message] : problemOf(a).errors) {
      locations.push_back(location);
      EXPECT_FALSE(message.empty());
    }
    EXPECT_EQ(locations, c.locations) << a.body;
  }
  // A lone brace cannot be parsed at all and gives 400, while 422 is for JSON that parses but
  // breaks a rule.
  Answer notJson = post("/v1/apps/web/deployments", app, "{");
  EXPECT_EQ(notJson.status, 400);
  EXPECT_NE(problemOf(notJson).detail.find("reading the request body"), std::string::npos);
  // Nothing of the refused requests became a release.
  EXPECT_EQ(decoded<api::ReleaseList>(get("/v1/apps/web/releases", app)).releases.size(), 1u);
}

TEST_F(DeploymentsTest, RollbackRestartAndScaleEachMakeAReleaseFromTheLiveOne) {
  // Waiting makes v2 live, which gives the rollback below a v1 to return to. With v1 live the same
  // request is refused, as ReleaseRequestsThatCannotBeMetAreRefused checks.
  ASSERT_EQ(waitForEnd("web", decoded<api::Deployment>(deploy("img:two")).id).state, "succeeded");

  // An empty object names no version, so the rollback picks the release before the live one: from
  // v2 back to v1. It makes a new release with v1's image and does not reactivate v1.
  auto rolled = decoded<api::Deployment>(post("/v1/apps/web/rollback", app, "{}"));
  ASSERT_EQ(waitForEnd("web", rolled.id).state, "succeeded");
  auto restarted = decoded<api::Deployment>(post("/v1/apps/web/restart", app, ""));
  ASSERT_EQ(waitForEnd("web", restarted.id).state, "succeeded");
  auto scaled =
      decoded<api::Deployment>(post("/v1/apps/web/scale", app, R"({"count":3,"memory":"320mb"})"));
  ASSERT_EQ(waitForEnd("web", scaled.id).state, "succeeded");
  // Numbers are never reused here: after v2 the rollback becomes v3, the restart v4 and the scale
  // v5.
  EXPECT_EQ(std::vector<int64_t>({rolled.release, restarted.release, scaled.release}),
            std::vector<int64_t>({3, 4, 5}));

  auto releases = decoded<api::ReleaseList>(get("/v1/apps/web/releases", app)).releases;
  // The list is newest first, so with five releases version v sits at index 5 - v; v3, for
  // example, is at index 2.
  ASSERT_EQ(releases.size(), 5u);
  const std::string seededImage = "registry.localhost:5000/acme/web:v1";
  EXPECT_EQ(releases[2].image, seededImage);  // v3: the rollback to v1
  EXPECT_EQ(releases[1].image, seededImage);  // v4: the restart of v3
  EXPECT_EQ(releases[0].config.scale.count, 3);
  // 320mb is 320 * 1048576 = 335544320 bytes; the LL suffix makes the shift a 64-bit one.
  EXPECT_EQ(releases[0].config.scale.memory.bytes, 320LL << 20);
  EXPECT_EQ(decoded<api::AppStatus>(get("/v1/apps/web/status", app)).instances.size(), 3u);

  // A named version may lie further back than the previous release. This makes v6 from v2's image
  // while v5 is live.
  auto toV2 = decoded<api::Deployment>(post("/v1/apps/web/rollback", app, R"({"version":2})"));
  waitForEnd("web", toV2.id);
  EXPECT_EQ(decoded<api::ReleaseList>(get("/v1/apps/web/releases", app)).releases[0].image,
            "img:two");
}

TEST_F(DeploymentsTest, ReleaseRequestsThatCannotBeMetAreRefused) {
  // The app fresh is created but never deployed, so it has no live release and its cases below are
  // refused with 409.
  ASSERT_EQ(post("/v1/apps", org, R"({"name":"fresh","org":"acme"})").status, 201);
  struct Case {
    std::string path, body;
    int status;
    std::string detail;
  };
  // 409 means the app's state does not allow the action, 404 that the named release does not
  // exist, and 422 that the request goes over a limit. The last case multiplies out: 40 instances
  // of 1gb reserve 40gb.
  std::vector<Case> cases = {
      {"/v1/apps/fresh/restart", "", 409, "app fresh has no live release to restart"},
      {"/v1/apps/fresh/rollback", "{}", 409, "app fresh has no live release to roll back from"},
      {"/v1/apps/web/rollback", "{}", 409, "app web has no release before v1"},
      {"/v1/apps/web/rollback", R"({"version":9})", 404, "release v9 of web not found"},
      {"/v1/apps/fresh/scale", R"({"count":2})", 409, "app fresh has no live release to scale"},
      {"/v1/apps/web/scale", R"({"count":40,"memory":"1gb"})", 422, "would reserve 40gb of memory"},
  };
  for (const Case& c : cases) {
    Answer a = post(c.path, org, c.body);
    EXPECT_EQ(a.status, c.status) << c.path << " " << c.body << ": " << a.body;
    // Only a part of the detail is matched, so the server may say more around it.
    EXPECT_NE(problemOf(a).detail.find(c.detail), std::string::npos) << a.body;
  }
  struct Invalid {
    std::string body, location;
  };
  // Spelling out Invalid in each element lets the braced list be deduced as an initializer_list,
  // which plain nested braces would not allow. A body with neither count nor memory has no single
  // member to blame, so its error is placed at body.
  for (const Invalid& c :
       {Invalid{"{}", "body"}, Invalid{R"({"memory":"lots"})", "body.memory"},
        Invalid{R"({"count":-2})", "body.count"}, Invalid{R"({"memory":"32mb"})", "body.memory"}}) {
    Answer a = post("/v1/apps/web/scale", org, c.body);
    EXPECT_EQ(a.status, 422) << c.body;
    auto p = problemOf(a);
    ASSERT_EQ(p.errors.size(), 1u) << a.body;
    EXPECT_EQ(p.errors[0].first, c.location);
  }
}

TEST_F(DeploymentsTest, ScaleToZeroIsAReleaseWithoutInstances) {
  // Zero is a valid count, while the -2 in the test above is refused. The deployment still runs to
  // its end and succeeds with nothing to start.
  auto d = decoded<api::Deployment>(post("/v1/apps/web/scale", app, R"({"count":0})"));
  EXPECT_EQ(waitForEnd("web", d.id).state, "succeeded");
  EXPECT_TRUE(decoded<api::AppStatus>(get("/v1/apps/web/status", app)).instances.empty());
}

TEST_F(DeploymentsTest, AnImageWithCrashInItGoesLiveButRaisesACrashloopAlert) {
  // The webhook is set before the deploy so that the alert has a channel to notify when it is
  // raised. Its address holds fail, and the delivery error is then expected in notifyError.
  send("PATCH", "/v1/orgs/acme/alerts", org, R"({"webhook":"https://hooks.example.com/fail"})");
  auto d = decoded<api::Deployment>(deploy("img:crash"));
  // Crashing instances do not fail the deployment; the trouble shows in the status instead, as an
  // alert and as unhealthy instances.
  ASSERT_EQ(waitForEnd("web", d.id).state, "succeeded");
  auto status = decoded<api::AppStatus>(get("/v1/apps/web/status", app));
  ASSERT_TRUE(status.alert.has_value());
  EXPECT_EQ(status.alert->state, "crashloop");
  EXPECT_NE(status.alert->message.find('\n'), std::string::npos);
  EXPECT_FALSE(status.alert->notifyError.empty());
  ASSERT_EQ(status.instances.size(), 2u);
  EXPECT_EQ(status.instances[0].health, "unhealthy");
  EXPECT_FALSE(status.instances[0].message.empty());

  // A healthy release ends the alert.
  d = decoded<api::Deployment>(deploy("img:fixed"));
  ASSERT_EQ(waitForEnd("web", d.id).state, "succeeded");
  EXPECT_FALSE(decoded<api::AppStatus>(get("/v1/apps/web/status", app)).alert.has_value());
}

// Deployments that outlast the test, so that one is surely still running.
class SlowDeploymentsTest : public DeploymentsTest {
 protected:
  // Starts from the base options so that the free port and the log interval stay as they are. The
  // 60 s run is longer than the 10 s that waitForEnd allows, so tests on this fixture must not
  // wait for an end.
  Options options() override {
    Options o = DevServerTest::options();
    o.deployDuration = std::chrono::seconds(60);
    return o;
  }
};

TEST_F(SlowDeploymentsTest, ANewReleaseReplacesOneStillRunning) {
  auto first = decoded<api::Deployment>(deploy("img:one"));
  // Posted without waiting, so v2 is still running when v3 arrives and takes its place.
  auto second = decoded<api::Deployment>(deploy("img:two"));
  auto replaced = decoded<api::Deployment>(get("/v1/apps/web/deployments/" + first.id, app));
  EXPECT_EQ(replaced.state, "failed");
  EXPECT_EQ(replaced.message, "replaced by release v3 before it finished");
  EXPECT_EQ(decoded<api::Deployment>(get("/v1/apps/web/deployments/" + second.id, app)).state,
            "running");
  auto releases = decoded<api::ReleaseList>(get("/v1/apps/web/releases", app)).releases;
  ASSERT_EQ(releases.size(), 3u);
  EXPECT_EQ(releases[0].status, "pending");  // not yet pulling its image
  // v2 ends as failed and not as superseded, because it never went live. The seeded v1 stays
  // active throughout.
  EXPECT_EQ(releases[1].status, "failed");
  EXPECT_EQ(releases[2].status, "active");
}

// Derives from DevServerTest directly and so has no deploy() helper; the test posts its body by
// hand.
class InstantDeploymentsTest : public DevServerTest {
 protected:
  Options options() override {
    Options o = DevServerTest::options();
    o.deployDuration = std::chrono::milliseconds(0);
    return o;
  }
};

TEST_F(InstantDeploymentsTest, WithNoRunTimeTheCreateAnswerIsAlreadyOver) {
  Answer a = post("/v1/apps/web/deployments", app,
                  R"({"image":"img:x","config":{"app":"web","scale":{"count":1}}})");
  auto d = decoded<api::Deployment>(a);
  EXPECT_EQ(d.state, "succeeded") << a.body;
  // The create answer already carries the complete event list up to the live message, so no
  // polling is needed.
  EXPECT_EQ(d.events.size(), 5u);
  EXPECT_EQ(d.events.back().message, "Release v2 is live");
}

}  // namespace
}  // namespace quarn::devserver
