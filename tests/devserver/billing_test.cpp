/*
 * Checks how an organisation's billing state affects the server's answers, and how usage is
 * reported. BillingTest starts the server with fixed states for three organisations and looks at
 * the Quarn-Billing header and the refusal of deploys. FreePlanTest keeps the default options,
 * where acme starts on the free plan, and takes it through card setup to an active subscription.
 * The server advances that state as the billing status is read, so the order of requests in that
 * test matters.
 */
#include "api/billing.h"

#include "api/orgs.h"
#include "fixture.h"

namespace quarn::devserver {
namespace {

class BillingTest : public DevServerTest {
 protected:
  // Extends the base options instead of replacing them. Listing globex and initech here also makes
  // them exist: the tests below use them without creating them.
  Options options() override {
    Options o = DevServerTest::options();
    o.billingStates = {{"acme", "past_due"}, {"globex", "suspended"}, {"initech", "exempt"}};
    return o;
  }
};

TEST_F(BillingTest, AnswersAboutAnUnpaidOrganisationCarryTheBillingHeader) {
  struct Case {
    std::string path, token, header;
  };
  // The header reads "state; org=slug" and concerns the organisation the answer is about. /v1/info
  // has one for acme's token but none for the operator, who belongs to no organisation. An exempt
  // organisation gets no header either.
  for (const Case& c :
       {Case{"/v1/apps/web/status", op, "past_due; org=acme"},
        Case{"/v1/orgs/acme", op, "past_due; org=acme"},
        Case{"/v1/info", org, "past_due; org=acme"}, Case{"/v1/info", op, ""},
        Case{"/v1/orgs/globex", op, "suspended; org=globex"}, Case{"/v1/orgs/initech", op, ""}}) {
    Answer a = get(c.path, c.token);
    EXPECT_EQ(a.header("Quarn-Billing"), c.header) << c.path;
  }
  // Refusals about the organisation carry it too.
  Answer refused = get("/v1/apps/nope/status", org);
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.header("Quarn-Billing"), "past_due; org=acme");
}

TEST_F(BillingTest, ASuspendedOrganisationGetsNoNewDeploys) {
  // A suspended organisation may still create an app; it is the deployment below that is refused.
  ASSERT_EQ(post("/v1/apps", op, R"({"name":"shop","org":"globex"})").status, 201);
  Answer a = post("/v1/apps/shop/deployments", op,
                  R"({"image":"img:1","config":{"app":"shop","scale":{"count":1}}})");
  EXPECT_EQ(a.status, 402);
  EXPECT_NE(problemOf(a).detail.find("new deploys of globex are stopped"), std::string::npos);
  EXPECT_EQ(a.header("Quarn-Billing"), "suspended; org=globex");
}

TEST_F(BillingTest, SeededStatesShowInOrganisationsAndStatus) {
  EXPECT_EQ(decoded<api::Org>(get("/v1/orgs/globex", op)).billingState, "suspended");
  auto status = decoded<api::BillingStatus>(get("/v1/orgs/acme/billing", org));
  EXPECT_EQ(status.state, "past_due");
  EXPECT_TRUE(status.customer);
  EXPECT_TRUE(status.configured);
}

class FreePlanTest : public DevServerTest {};

TEST_F(FreePlanTest, CardSetupTurnsActiveWithASubscriptionAfterTwoStatusReads) {
  // The free state, like exempt, sends no header.
  EXPECT_EQ(get("/v1/orgs/acme", org).header("Quarn-Billing"), "");
  auto before = decoded<api::Org>(get("/v1/orgs/acme", org));
  EXPECT_EQ(before.billingState, "free");
  EXPECT_EQ(before.appLimit, 3);
  EXPECT_EQ(before.memoryLimit, "1gb");

  // The first setup needs an e-mail address, and the problem names the missing field.
  Answer noEmail = post("/v1/orgs/acme/billing/setup", org, "{}");
  EXPECT_EQ(noEmail.status, 422);
  ASSERT_EQ(problemOf(noEmail).errors.size(), 1u);
  EXPECT_EQ(problemOf(noEmail).errors[0].first, "body.email");
  // The portal conflicts with the current state until a setup has been done; the same call
  // succeeds near the end of this test.
  EXPECT_EQ(post("/v1/orgs/acme/billing/portal", org, "").status, 409);

  Answer setup = post("/v1/orgs/acme/billing/setup", org, R"({"email":"billing@acme.test"})");
  ASSERT_EQ(setup.status, 200) << setup.body;
  auto s = decoded<api::BillingSetup>(setup);
  EXPECT_EQ(s.org, "acme");
  EXPECT_TRUE(s.url.starts_with("http://127.0.0.1:" + std::to_string(port()) + "/checkout/acme"))
      << s.url;
  // client_ is already tied to the host, so only the part of the address from /checkout on is
  // passed.
  EXPECT_EQ(client_->Get(s.url.substr(s.url.find("/checkout")).c_str())->status, 200);

  // The first status read after the setup still says free and the second says active. Another
  // status read in between would shift the result and break the checks.
  auto first = decoded<api::BillingStatus>(get("/v1/orgs/acme/billing", org));
  EXPECT_EQ(first.state, "free");
  EXPECT_FALSE(first.subscription);
  auto second = decoded<api::BillingStatus>(get("/v1/orgs/acme/billing", org));
  EXPECT_EQ(second.state, "active");
  EXPECT_TRUE(second.subscription);
  EXPECT_TRUE(second.customer);

  // Read again after activation: the limits rise from 3 apps and 1gb to 10 apps and 8gb.
  auto after = decoded<api::Org>(get("/v1/orgs/acme", org));
  EXPECT_EQ(after.appLimit, 10);
  EXPECT_EQ(after.memoryLimit, "8gb");
  auto portal = decoded<api::BillingPortal>(post("/v1/orgs/acme/billing/portal", org, ""));
  EXPECT_NE(portal.url.find("/portal/acme"), std::string::npos);
  // A second setup needs no e-mail any more.
  EXPECT_EQ(post("/v1/orgs/acme/billing/setup", org, "{}").status, 200);
}

TEST_F(FreePlanTest, UsageOfAMonthCountsGbHoursOfTheLiveReleases) {
  // web was created nine days ago and reserves 2 x 256mb = 0.5 GB.
  auto u = decoded<api::Usage>(get("/v1/orgs/acme/usage", org));
  // Seven characters, as in "2020-02".
  EXPECT_EQ(u.month.size(), 7u);
  EXPECT_EQ(u.allowanceGbHours, 200);
  EXPECT_EQ(u.priceSek, "0.40");
  // The current month may have no sealed hour yet, so whether these checks apply depends on when
  // the test runs.
  if (u.sealedUntil) {
    ASSERT_EQ(u.apps.size(), 1u);
    EXPECT_EQ(u.apps[0].app, "web");
    EXPECT_DOUBLE_EQ(u.gbHours, u.apps[0].gbHours);
    // An hour is 3.6e12 nanoseconds. At 0.5 GB, ten hours give at most 5 GB-hours. It is only an
    // upper limit, since web may have been created after the month began; the 0.001 allows for
    // rounding.
    double hours = static_cast<double>(u.sealedUntil->unixNanos() - u.from.unixNanos()) / 3.6e12;
    EXPECT_LE(u.gbHours, 0.5 * hours + 0.001);
    EXPECT_EQ(u.sealedUntil->unixNanos() % 3'600'000'000'000, 0) << "whole hours only";
  }

  auto past = decoded<api::Usage>(get("/v1/orgs/acme/usage?month=2020-02", org));
  EXPECT_EQ(past.month, "2020-02");
  EXPECT_EQ(formatRFC3339(past.from), "2020-02-01T00:00:00Z");
  // The end is the first moment of the next month, and a past month is sealed right up to it.
  EXPECT_EQ(formatRFC3339(past.to), "2020-03-01T00:00:00Z");
  ASSERT_TRUE(past.sealedUntil.has_value());
  EXPECT_EQ(*past.sealedUntil, past.to);
  EXPECT_TRUE(past.apps.empty());  // web did not exist then
  EXPECT_EQ(past.estimateSek, "0.00");

  auto future = decoded<api::Usage>(get("/v1/orgs/acme/usage?month=2199-01", org));
  EXPECT_FALSE(future.sealedUntil.has_value());

  // The first four are malformed: month 13, a one-digit month, a two-digit year and a trailing
  // letter. The last two are well formed but outside the accepted years, while 2199 above is still
  // accepted.
  for (const char* bad : {"2026-13", "2026-1", "26-01", "2026-01x", "2999-01", "1969-12"}) {
    Answer a = get(std::string("/v1/orgs/acme/usage?month=") + bad, org);
    EXPECT_EQ(a.status, 422) << bad;
  }
}

}  // namespace
}  // namespace quarn::devserver
