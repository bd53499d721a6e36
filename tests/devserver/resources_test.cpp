/*
 * Exercises the server's other resources: tokens, apps, volumes, certificates, servers, metrics,
 * alert channels and organisations. Tests mostly create something, read it back, change or delete
 * it, and check that bad requests are refused at the right location. The fixture starts a new
 * server for each test, so counts and limits begin from the seeded data, with app web in
 * organisation acme. Some states move on with time or with reads, so the order of calls within a
 * test matters.
 */
#include <algorithm>

#include "api/alerts.h"
#include "api/apps.h"
#include "api/capacity.h"
#include "api/certs.h"
#include "api/info.h"
#include "api/orgs.h"
#include "api/servers.h"
#include "api/tokens.h"
#include "api/volumes.h"
#include "fixture.h"

namespace quarn::devserver {
namespace {

using ResourcesTest = DevServerTest;

TEST_F(ResourcesTest, TokensAreCreatedListedAndRevoked) {
  Answer a = post("/v1/tokens", org, R"({"kind":"app","app":"web","name":"ci"})");
  ASSERT_EQ(a.status, 201) << a.body;
  auto created = decoded<api::CreatedToken>(a);
  EXPECT_TRUE(created.secret.starts_with("quarn_app_")) << created.secret;
  // The request names only the app; the organisation comes from web, which belongs to acme.
  EXPECT_EQ(created.token.org, "acme");
  EXPECT_EQ(created.token.app, "web");
  // Calling with the new secret shows that it works and whose it is. It also counts as a use,
  // which the lastUsedAt check below depends on.
  EXPECT_EQ(decoded<api::Info>(get("/v1/info", created.secret)).caller.tokenId, created.token.id);

  Answer listed = get("/v1/tokens?org=acme", org);
  EXPECT_EQ(listed.body.find(created.secret), std::string::npos) << "secrets are shown once only";
  auto list = decoded<api::TokenList>(listed);
  auto it = std::find_if(list.tokens.begin(), list.tokens.end(),
                         [&](const api::Token& t) { return t.id == created.token.id; });
  // Guards the dereference of it on the next line.
  ASSERT_NE(it, list.tokens.end());
  EXPECT_TRUE(it->lastUsedAt.has_value());
  for (const api::Token& t : list.tokens)
    EXPECT_EQ(t.org, "acme");

  EXPECT_EQ(send("DELETE", "/v1/tokens/" + created.token.id, org).status, 204);
  // After the token is revoked its secret no longer authennticates, hence 401, and a second delete
  // finds nothing, hence 404.
  EXPECT_EQ(get("/v1/info", created.secret).status, 401);
  EXPECT_EQ(send("DELETE", "/v1/tokens/" + created.token.id, org).status, 404);
}

TEST_F(ResourcesTest, TokenRequestsFollowTheRules) {
  struct Case {
    std::string body;
    int status;
    std::string location;
  };
  // Each case breaks one rule. The fourth names globex although web belongs to acme, and the fifth
  // sets an expiry in the past. An unknown app is a 404 without a location, so its empty location
  // skips the check below.
  for (const Case& c :
       {Case{R"({"kind":"operator","name":"x"})", 422, "body.kind"},
        Case{R"({"kind":"org","org":"acme","name":""})", 422, "body.name"},
        Case{R"({"kind":"app","name":"x"})", 422, "body.app"},
        Case{R"({"kind":"app","app":"web","org":"globex","name":"x"})", 422, "body.org"},
        Case{R"({"kind":"org","org":"acme","name":"x","expires_at":"2001-01-01T00:00:00Z"})", 422,
             "body.expires_at"},
        Case{R"({"kind":"app","app":"nope","name":"x"})", 404, ""}}) {
    Answer a = post("/v1/tokens", org, c.body);
    EXPECT_EQ(a.status, c.status) << c.body << ": " << a.body;
    if (!c.location.empty()) {
      auto p = problemOf(a);
      ASSERT_EQ(p.errors.size(), 1u) << a.body;
      EXPECT_EQ(p.errors[0].first, c.location);
    }
  }
  // The app's token is recognised but may not list tokens, so the answer is 403 and not 401.
  EXPECT_EQ(get("/v1/tokens", app).status, 403);
}

TEST_F(ResourcesTest, AppsAreCreatedWithAHostnameAndDeleted) {
  Answer a = post("/v1/apps", org, R"({"name":"api","org":"acme"})");
  ASSERT_EQ(a.status, 201) << a.body;
  auto created = decoded<api::App>(a);
  EXPECT_EQ(created.hostname, "api.apps.localhost");
  // Release 0 stands for an app that has never been deployed.
  EXPECT_EQ(created.release, 0);
  EXPECT_EQ(post("/v1/apps", org, R"({"name":"api","org":"acme"})").status, 409);
  Answer bad = post("/v1/apps", org, R"({"name":"Bad_Name","org":""})");
  EXPECT_EQ(bad.status, 422);
  auto p = problemOf(bad);
  // Both broken members are reported in one answer, name before org.
  ASSERT_EQ(p.errors.size(), 2u) << bad.body;
  EXPECT_EQ(p.errors[0].first, "body.name");
  EXPECT_EQ(p.errors[1].first, "body.org");
  EXPECT_EQ(send("DELETE", "/v1/apps/api", org).status, 204);
  EXPECT_EQ(get("/v1/apps/api", org).status, 404);
}

TEST_F(ResourcesTest, TheFreePlanCapsTheNumberOfApps) {
  // The seeded web is the first app, so two and three fill the plan's three places and four is one
  // too many.
  ASSERT_EQ(post("/v1/apps", org, R"({"name":"two","org":"acme"})").status, 201);
  ASSERT_EQ(post("/v1/apps", org, R"({"name":"three","org":"acme"})").status, 201);
  Answer a = post("/v1/apps", org, R"({"name":"four","org":"acme"})");
  EXPECT_EQ(a.status, 422);
  EXPECT_NE(problemOf(a).detail.find("may have 3 apps and has 3"), std::string::npos) << a.body;
}

TEST_F(ResourcesTest, VolumesAreMadeGrownAndDestroyedWithTheirSizes) {
  Answer a = post("/v1/apps/web/volumes", app, R"({"name":"data","size":"2048mb"})");
  ASSERT_EQ(a.status, 201) << a.body;
  auto v = decoded<api::Volume>(a);
  // Sizes come back in the largest fitting unit: 2048mb is 2gb, or 2 * 2^30 = 2147483648 bytes.
  EXPECT_EQ(v.size, "2gb");
  EXPECT_EQ(v.sizeBytes, 2LL << 30);
  EXPECT_EQ(v.state, "pending");
  EXPECT_EQ(v.server, "fra-1");
  // The storage is reserved at once, while the volume is still pending.
  EXPECT_EQ(decoded<api::Org>(get("/v1/orgs/acme", org)).reservedStorage, "2gb");

  auto grown =
      decoded<api::Volume>(post("/v1/apps/web/volumes/data/extend", app, R"({"size":"3gb"})"));
  EXPECT_EQ(grown.size, "3gb");
  EXPECT_EQ(grown.sizeBytes, 3LL << 30);
  // The volume was pending when it was made; after this pause it is expected to be ready.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  auto list = decoded<api::VolumeList>(get("/v1/apps/web/volumes", app));
  ASSERT_EQ(list.volumes.size(), 1u);
  EXPECT_EQ(list.volumes[0].state, "ready");

  struct Case {
    std::string path, body, location;
  };
  // Each case breaks a single rule. The volume has 3gb by now, so extending it to 2gb would shrink
  // it. The sizes 501gb and 512mb lie outside the allowed range on either side.
  for (const Case& c :
       {Case{"/v1/apps/web/volumes/data/extend", R"({"size":"2gb"})", "body.size"},
        Case{"/v1/apps/web/volumes/data/extend", R"({"size":""})", "body.size"},
        Case{"/v1/apps/web/volumes", R"({"name":"_x"})", "body.name"},
        Case{"/v1/apps/web/volumes", R"({"name":"big","size":"501gb"})", "body.size"},
        Case{"/v1/apps/web/volumes", R"({"name":"small","size":"512mb"})", "body.size"},
        Case{"/v1/apps/web/volumes", R"({"name":"far","region":"mars"})", "body.region"}}) {
    Answer r = post(c.path, app, c.body);
    EXPECT_EQ(r.status, 422) << c.body;
    auto p = problemOf(r);
    ASSERT_EQ(p.errors.size(), 1u) << r.body;
    EXPECT_EQ(p.errors[0].first, c.location) << c.body;
  }
  // The 3gb already held and 3gb more make 6gb, over the plan's 5gb. The size alone would be
  // allowed, as the first extend to 3gb shows.
  Answer full = post("/v1/apps/web/volumes", app, R"({"name":"more","size":"3gb"})");
  EXPECT_EQ(full.status, 422) << "the free plan holds 5gb of volumes";

  EXPECT_EQ(send("DELETE", "/v1/apps/web/volumes/data", app).status, 204);
  // The second delete finds nothing, which shows that the first one took effect.
  EXPECT_EQ(send("DELETE", "/v1/apps/web/volumes/data", app).status, 404);
  EXPECT_TRUE(decoded<api::VolumeList>(get("/v1/apps/web/volumes", app)).volumes.empty());
}

TEST_F(ResourcesTest, TheFirstDeployThatMountsAVolumeMakesIt) {
  // The volume pgdata does not exist yet; initial_size gives the size it is made with. The two
  // adjacent raw literals join into one JSON text.
  const std::string mounted =
      R"({"image":"img:db","config":{"app":"web","scale":{"count":1},"deploy":{"strategy":"stop-first"},)"
      R"("mounts":[{"source":"pgdata","destination":"/data","initial_size":"2gb"}]}})";
  Answer tooBig = post(
      "/v1/apps/web/deployments", app,
      R"({"image":"img:db","config":{"app":"web","scale":{"count":1},"deploy":{"strategy":"stop-first"},)"
      R"("mounts":[{"source":"pgdata","destination":"/data","initial_size":"6gb"}]}})");
  EXPECT_EQ(tooBig.status, 422) << "the free plan holds 5gb of volumes";
  // The refused deployment must leave no volume behind, or the accepted one below would not be the
  // first to make it.
  EXPECT_TRUE(decoded<api::VolumeList>(get("/v1/apps/web/volumes", app)).volumes.empty());

  auto d = decoded<api::Deployment>(post("/v1/apps/web/deployments", app, mounted));
  ASSERT_EQ(waitForEnd("web", d.id).state, "succeeded");
  auto list = decoded<api::VolumeList>(get("/v1/apps/web/volumes", app));
  ASSERT_EQ(list.volumes.size(), 1u);
  EXPECT_EQ(list.volumes[0].name, "pgdata");
  EXPECT_EQ(list.volumes[0].size, "2gb");
  // Read after the deployment has ended, when web-1 has the volume mounted. The mount is also why
  // the delete below gets 409.
  EXPECT_EQ(list.volumes[0].instance, "web-1");
  EXPECT_EQ(send("DELETE", "/v1/apps/web/volumes/pgdata", app).status, 409) << "it is mounted";

  // A later deploy keeps the volume as it is.
  d = decoded<api::Deployment>(post("/v1/apps/web/deployments", app, mounted));
  ASSERT_EQ(waitForEnd("web", d.id).state, "succeeded");
  // The second deployment finds pgdata by its source name and makes no second volume.
  EXPECT_EQ(decoded<api::VolumeList>(get("/v1/apps/web/volumes", app)).volumes.size(), 1u);
}

TEST_F(ResourcesTest, CertificatesAreIssuedAfterTwoReadsOrFailForABadName) {
  // A certificate moves on when it is read, by itself or in the list, and reaches its end on the
  // second read. An extra read anywhere in this test would shift the states expected below.
  auto added =
      decoded<api::Cert>(post("/v1/apps/web/certs", app, R"({"hostname":"www.acme.test"})"));
  EXPECT_EQ(added.state, "pending");
  EXPECT_EQ(added.dnsHint, "CNAME www.acme.test to web.apps.localhost");
  post("/v1/apps/web/certs", app, R"({"hostname":"fail.acme.test"})");
  EXPECT_EQ(decoded<api::Cert>(get("/v1/apps/web/certs/www.acme.test", app)).state, "pending");
  auto list = decoded<api::CertList>(get("/v1/apps/web/certs", app));
  ASSERT_EQ(list.certs.size(), 2u);
  EXPECT_EQ(list.certs[0].state, "issued");
  EXPECT_EQ(list.certs[1].state, "pending");
  // Second read of fail.acme.test, whose name makes it end as failed instead of issued.
  auto failed = decoded<api::Cert>(get("/v1/apps/web/certs/fail.acme.test", app));
  EXPECT_EQ(failed.state, "failed");
  EXPECT_FALSE(failed.message.empty());

  EXPECT_EQ(post("/v1/apps/web/certs", app, R"({"hostname":"www.acme.test"})").status, 409);
  EXPECT_EQ(post("/v1/apps/web/certs", app, R"({"hostname":"Not A Host"})").status, 422);
  EXPECT_EQ(send("DELETE", "/v1/apps/web/certs/www.acme.test", app).status, 204);
  EXPECT_EQ(get("/v1/apps/web/certs/www.acme.test", app).status, 404);
}

TEST_F(ResourcesTest, ServersShowCapacityAndWarnings) {
  auto list = decoded<api::ServerList>(get("/v1/servers", op));
  ASSERT_EQ(list.servers.size(), 3u);
  const api::Server& fra1 = list.servers[0];
  EXPECT_EQ(fra1.name, "fra-1");
  // What is left for apps is the server's memory less its reserved part.
  EXPECT_EQ(fra1.appMemoryMb, fra1.memoryMb - fra1.reservedMemoryMb);
  EXPECT_EQ(fra1.instanceMemoryMb, 512);  // both instances of web, 256mb each
  EXPECT_TRUE(fra1.warnings.empty());
  const api::Server& fra2 = list.servers[1];
  // The same 9 percent must appear in the warning's text, so the helper and the server have to
  // round alike.
  EXPECT_EQ(api::DiskFreePercent(fra2), 9);
  ASSERT_EQ(fra2.warnings.size(), 1u);
  EXPECT_NE(fra2.warnings[0].find("9 %"), std::string::npos);
  // A server owned by acme that has never reported: no disk size, no last-seen time and one
  // warning.
  const api::Server& own = list.servers[2];
  EXPECT_EQ(own.owner, "acme");
  EXPECT_EQ(own.diskTotalBytes, 0);
  EXPECT_FALSE(own.lastSeenAt.has_value());
  EXPECT_EQ(own.warnings.size(), 1u);
}

TEST_F(ResourcesTest, MetricsHaveTheFourWindowsAndHistorySinceTheAppWasMade) {
  auto m = decoded<api::AppMetrics>(get("/v1/apps/web/metrics", app));
  // The limit is that of one instance, 256mb, not the 512mb that both take together.
  EXPECT_EQ(m.memoryLimit, 256LL << 20);
  EXPECT_EQ(m.count, 2);
  ASSERT_EQ(m.memory.size(), 4u);
  std::vector<std::string> names;
  for (const api::MemoryWindow& w : m.memory) {
    names.push_back(w.window);
    EXPECT_FALSE(w.from.isZero());
    EXPECT_LE(w.average, w.peak);
    EXPECT_LE(w.peak, m.memoryLimit);
    // The peak may be stamped up to 300 seconds, or five minutes, before the window starts; the
    // constant is in nanoseconds.
    EXPECT_GE(w.peakAt.unixNanos(), w.from.unixNanos() - 300'000'000'000);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"24h", "7d", "14d", "30d"}));
  // web is nine days old: the 14d and 30d windows cover the same history.
  EXPECT_EQ(m.memory[2].from, m.memory[3].from);
  EXPECT_EQ(m.memory[2].peak, m.memory[3].peak);
  // The 7d window starts inside the nine days of history, while the 14d one reaches back to its
  // beginning.
  EXPECT_NE(m.memory[1].from, m.memory[2].from);
  // Each window contains the shorter ones before it, so its peak cannot be lower than theirs.
  for (size_t i = 1; i < m.memory.size(); ++i)
    EXPECT_LE(m.memory[i - 1].peak, m.memory[i].peak) << i;

  ASSERT_EQ(post("/v1/apps", org, R"({"name":"fresh","org":"acme"})").status, 201);
  auto none = decoded<api::AppMetrics>(get("/v1/apps/fresh/metrics", org));
  EXPECT_EQ(none.memoryLimit, 0);
  // An app without history still gets its four windows, marked as empty by a zero start time.
  ASSERT_EQ(none.memory.size(), 4u);
  for (const api::MemoryWindow& w : none.memory)
    EXPECT_TRUE(w.from.isZero());
}

TEST_F(ResourcesTest, AlertChannelsHideTheWebhookAndTestEachChannel) {
  // No channel is set up yet, so there is nothing to test and the request is refused.
  EXPECT_EQ(post("/v1/orgs/acme/alerts/test", org, "").status, 422);
  Answer set =
      send("PATCH", "/v1/orgs/acme/alerts", org,
           R"({"emails":["ops@acme.test"],"webhook":"https://hooks.example.com/T0/fail/abcd"})");
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(set.body.find("/T0/"), std::string::npos) << "the whole URL is never shown";
  auto channels = decoded<api::AlertChannels>(set);
  // Only the host and the last four characters of the webhook are shown, enough to recognise it.
  EXPECT_EQ(channels.webhook, "hooks.example.com ...abcd");
  EXPECT_EQ(channels.emails, (api::List<std::string>{"ops@acme.test"}));

  auto results = decoded<api::AlertTestResult>(post("/v1/orgs/acme/alerts/test", org, "")).results;
  // The webhook comes before the email whatever the order in the request. Its path holds fail, so
  // its test fails while the email's succeeds, and one failure does not stop the other channel.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].channel, "webhook");
  EXPECT_FALSE(results[0].ok);
  EXPECT_FALSE(results[0].error.empty());
  EXPECT_EQ(results[1].channel, "email");
  EXPECT_TRUE(results[1].ok);

  // Leaving a member out keeps it; an empty one removes it.
  auto kept =
      decoded<api::AlertChannels>(send("PATCH", "/v1/orgs/acme/alerts", org, R"({"webhook":""})"));
  EXPECT_EQ(kept.webhook, "");
  EXPECT_EQ(kept.emails.size(), 1u);

  Answer bad = send("PATCH", "/v1/orgs/acme/alerts", org,
                    R"({"emails":["nobody"],"webhook":"http://x.test/h"})");
  EXPECT_EQ(bad.status, 422);
  auto p = problemOf(bad);
  ASSERT_EQ(p.errors.size(), 2u) << bad.body;
  // Errors in a list carry the index of the bad element.
  EXPECT_EQ(p.errors[0].first, "body.emails[0]");
  EXPECT_EQ(p.errors[1].first, "body.webhook");
}

TEST_F(ResourcesTest, OperatorsCreateOrganisationsAndChangeTheirLimits) {
  auto created =
      decoded<api::Org>(post("/v1/orgs", op, R"({"slug":"globex","name":"Globex Inc"})"));
  EXPECT_EQ(created.slug, "globex");
  EXPECT_EQ(created.billingState, "free");
  EXPECT_EQ(created.apps, 0);
  EXPECT_EQ(post("/v1/orgs", op, R"({"slug":"globex","name":"Again"})").status, 409);
  Answer bad = post("/v1/orgs", op, R"({"slug":"-x","name":""})");
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(problemOf(bad).errors.size(), 2u);

  auto changed = decoded<api::Org>(
      send("PATCH", "/v1/orgs/globex", op, R"({"max_apps":0,"max_memory":"8192mb"})"));
  // Zero is a real limit that allows no apps and is not taken as left out; appLimit follows it.
  EXPECT_EQ(changed.maxApps, 0);
  EXPECT_EQ(changed.maxMemory, "8gb");
  EXPECT_EQ(changed.maxStorage, "10gb");  // left out, so unchanged
  EXPECT_EQ(changed.appLimit, 0);
  Answer refused = send("PATCH", "/v1/orgs/globex", op, R"({"max_apps":-1,"max_storage":"lots"})");
  EXPECT_EQ(refused.status, 422);
  // Both bad members are reported together, as they are when an organisation is created.
  EXPECT_EQ(problemOf(refused).errors.size(), 2u);
}

}  // namespace
}  // namespace quarn::devserver
