/*
 * Runs the billing setup and portal commands in process against a local server and checks their
 * output, exit status and requests. Setup asks for a payment page, prints its link, then polls the
 * billing status until a card is confirmed, and finally reads the organisation for the closing
 * message. BillingScript sits in the transport and drives both sides of that loop: each status
 * poll selects the server's next answer and moves the clock. Ten minutes of waiting can thus pass
 * in well under a second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "billing/billing_fixture.h"

namespace quarn::cli {
namespace {

using quarn::testing::BillingTest;
using quarn::testing::CliResult;
using quarn::testing::orgJSON;
using quarn::testing::TestServer;
using ::testing::ElementsAre;

constexpr int64_t kStartSeconds = 1'800'000'000;

std::string billingJSON(const std::string& state, bool subscription) {
  return R"({"org":"acme","state":")" + state +
         R"(","configured":true,"customer":true,"subscription":)" +
         (subscription ? "true" : "false") + "}";
}

// Passes every request on to the real transport. After each answer to the
// billing status the server is given the next scripted answer (the last one
// stays), and the clock moves on by `step`: by default the three seconds that
// the command waits between two polls.
class BillingScript : public sys::HttpTransport {
 public:
  // The first answer is installed here, before any request, because roundTrip only changes the
  // answer after a poll. The list must not be empty: front() needs an element, and the size() - 1
  // in roundTrip would wrap around.
  BillingScript(TestServer& server, std::vector<std::string> answers,
                std::chrono::seconds step = std::chrono::seconds(3))
      : server_(server), answers_(std::move(answers)), step_(step) {
    server_.answerJSON("GET", kPath, 200, answers_.front());
  }

  Result<sys::HttpResponse> roundTrip(sys::Context& ctx, const sys::HttpRequest& req) override {
    // The request goes out before the answer is switched, so a poll receives the answer chosen by
    // the one before it. With three answers, polls 1, 2 and 3 get indexes 0, 1 and 2, and later
    // polls stay at 2.
    auto res = sys::defaultTransport()->roundTrip(ctx, req);
    if (req.method == "GET" && req.url.ends_with(kPath)) {
      ++polls_;
      server_.answerJSON("GET", kPath, 200, answers_[std::min(polls_, answers_.size() - 1)]);
    }
    return res;
  }

  // Time depends only on the number of polls, never on how long the test really takes. With the
  // default step, the clock reads 600 seconds past the start after poll 200.
  Time now() const {
    Time t;
    t.unixSeconds = kStartSeconds + step_.count() * static_cast<int64_t>(polls_);
    return t;
  }

 private:
  static constexpr const char* kPath = "/v1/orgs/acme/billing";
  TestServer& server_;
  std::vector<std::string> answers_;
  std::chrono::seconds step_;
  size_t polls_ = 0;
};

// The link is the one that BillingSetup::SetUp makes the server return.
const char* kPage =
    "Open this page to add a card for acme:\n"
    "\n"
    "  https://pay.example/c/cs_1\n"
    "\n"
    "Waiting for Stripe to confirm...\n";
// The limits are the app_limit, memory_limit and storage_limit of orgJSON, not its larger max_
// values.
const char* kSaved =
    "Card saved. acme: paying by card. Limits: 3 apps, 1gb, 5gb of volumes. See this month so "
    "far with quarn billing usage.\n";

class BillingSetup : public BillingTest {
 protected:
  void SetUp() override {
    // The base class must run first, as it points the command at the server and sets the token and
    // time zone. The answers below are defaults that a test can replace. The billing status has
    // none, so a test has to supply it through script or directly.
    BillingTest::SetUp();
    server.answerJSON("POST", "/v1/orgs/acme/billing/setup", 200,
                      R"({"org":"acme","url":"https://pay.example/c/cs_1"})");
    server.answerJSON("GET", "/v1/orgs/acme", 200, orgJSON("active"));
  }

  // Installs one object as both transport and clock, which keeps the time in step with the polls.
  // The clock holds its own shared pointer, so the script stays alive as long as the clock can be
  // called.
  std::shared_ptr<BillingScript> script(std::vector<std::string> answers,
                                        std::chrono::seconds step = std::chrono::seconds(3)) {
    auto s = std::make_shared<BillingScript>(server, std::move(answers), step);
    http = s;
    clock = [s] { return s->now(); };
    return s;
  }

  size_t billingPolls() const {
    size_t n = 0;
    // The whole line must match, so the setup request and the organisation read are not counted.
    for (const std::string& line : requestLines())
      n += line == "GET /v1/orgs/acme/billing" ? 1 : 0;
    return n;
  }

  nlohmann::json setupBody() const {
    for (const auto& r : server.requests()) {
      if (r.path == "/v1/orgs/acme/billing/setup") return nlohmann::json::parse(r.body);
    }
    // ADD_FAILURE is used because ASSERT macros cannot return from a function that has a result.
    // The caller then gets a null JSON value.
    ADD_FAILURE() << "no setup request";
    return {};
  }
};

// A wait of six seconds would show in the elapsed time.
TEST_F(BillingSetup, ConfirmedAtOnceNeedsNoWait) {
  // Without --org, the command learns the organisation from the caller that this answer describes,
  // hence the extra first request below.
  server.answerJSON("GET", "/v1/info", 200,
                    R"({"version":"1","caller":{"token_id":"t1","kind":"org","org":"acme"}})");
  script({billingJSON("active", true)});
  pollInterval = std::chrono::seconds(2);
  auto started = std::chrono::steady_clock::now();
  auto r = run({"billing", "setup"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kPage) + kSaved);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(requestLines(), ElementsAre("GET /v1/info", "POST /v1/orgs/acme/billing/setup",
                                          "GET /v1/orgs/acme/billing", "GET /v1/orgs/acme"));
  // Without --email the body is an empty object, not an empty text.
  EXPECT_EQ(setupBody(), nlohmann::json::object());
}

// Active without a subscription is not yet a saved card.
TEST_F(BillingSetup, KeepsPollingUntilActiveWithASubscription) {
  script({billingJSON("free", false), billingJSON("active", false), billingJSON("active", true)});
  auto r = run({"billing", "setup", "--org", "acme", "--email", "ops@acme.test"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kPage) + kSaved);
  EXPECT_EQ(billingPolls(), 3u);
  EXPECT_EQ(setupBody(), nlohmann::json({{"email", "ops@acme.test"}}));
}

// Polls come three seconds apart by the clock; the 200th sees the clock at
// the deadline and is the last.
TEST_F(BillingSetup, GivesUpAtTheFirstCheckTenMinutesAfterTheStart) {
  // The single answer never changes, so only the deadline can end the loop.
  script({billingJSON("free", false)});
  auto r = run({"billing", "setup", "--org", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kPage);
  EXPECT_EQ(r.err,
            "Error: Stripe has not confirmed a card for acme after 10m0s; if you finished the "
            "page, run quarn billing in a minute to check\n");
  EXPECT_EQ(billingPolls(), 200u);
}

// With 150 seconds between polls by the clock, the fourth poll is the last,
// after three waits of three poll intervals each.
TEST_F(BillingSetup, WaitsThreePollIntervalsBetweenPolls) {
  // Four polls at 150 seconds make the ten minutes. Between them lie three waits of 3 x 100 ms, so
  // at least 900 ms must really pass.
  script({billingJSON("free", false)}, std::chrono::seconds(150));
  pollInterval = std::chrono::milliseconds(100);
  auto started = std::chrono::steady_clock::now();
  auto r = run({"billing", "setup", "--org", "acme"});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(billingPolls(), 4u);
}

// The command reads the clock just before it waits; that is when Ctrl-C comes.
class BillingSetupInterrupt : public BillingSetup {
 protected:
  CliResult runInterruptedAfter(std::chrono::milliseconds delay) {
    auto s = script({billingJSON("free", false)});
    auto waiting = std::make_shared<std::promise<void>>();
    auto reads = std::make_shared<int>(0);
    clock = [s, waiting, reads] {
      // Read 2 is the one before the first wait. The test is for exactly 2, because setting a
      // promise twice throws.
      if (++*reads == 2) waiting->set_value();
      return s->now();
    };
    sys::Context ctx;
    std::thread interrupt([&ctx, waiting, delay] {
      // The limit of 20 seconds keeps a command that never gets to its wait from blocking the
      // test: the context is cancelled anyway and join can return.
      if (waiting->get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        std::this_thread::sleep_for(delay);
      }
      ctx.cancel();
    });
    started_ = std::chrono::steady_clock::now();
    CliResult r = run(ctx, {"billing", "setup", "--org", "acme"});
    elapsed_ = std::chrono::steady_clock::now() - started_;
    // The thread uses ctx by reference, so it has to end before ctx goes out of scope.
    interrupt.join();
    return r;
  }

  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::duration elapsed_{};
};

TEST_F(BillingSetupInterrupt, CtrlCDuringTheWaitEndsTheCommandAtOnce) {
  // Three intervals would be three hours, so only the cancellation can end the command within the
  // ten seconds allowed.
  pollInterval = std::chrono::hours(1);
  auto r = runInterruptedAfter(std::chrono::milliseconds(20));
  EXPECT_LT(elapsed_, std::chrono::seconds(10));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kPage);
  EXPECT_EQ(r.err, "Error: context canceled\n");
  EXPECT_EQ(billingPolls(), 1u);
}

// Without a poll interval the command still waits three seconds between
// polls instead of asking the API as fast as it can.
TEST_F(BillingSetupInterrupt, ZeroPollIntervalCountsAsOneSecond) {
  pollInterval = std::chrono::nanoseconds::zero();
  // A loop without a pause would poll many times in 300 ms, while a wait of three seconds leaves
  // the count at one.
  auto r = runInterruptedAfter(std::chrono::milliseconds(300));
  EXPECT_EQ(r.err, "Error: context canceled\n");
  EXPECT_EQ(billingPolls(), 1u);
}

TEST_F(BillingSetup, RefusedSetupPrintsNoPage) {
  // Replaces the default answer from SetUp. The page text is printed only once setup has
  // succeeded, so the output stays empty.
  server.answerJSON("POST", "/v1/orgs/acme/billing/setup", 409,
                    R"({"title":"Conflict","detail":"billing is not configured here"})");
  auto r = run({"billing", "setup", "--org", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: billing is not configured here (HTTP 409)\n");
  EXPECT_EQ(billingPolls(), 0u);
}

TEST_F(BillingSetup, FailedPollEndsTheCommand) {
  // With an empty body there is no detail to show, and the message falls back to the name of the
  // status. A failed poll is not tried again.
  server.answerJSON("GET", "/v1/orgs/acme/billing", 502, "");
  auto r = run({"billing", "setup", "--org", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kPage);
  EXPECT_EQ(r.err, "Error: Bad Gateway (HTTP 502)\n");
  EXPECT_EQ(billingPolls(), 1u);
}

TEST_F(BillingSetup, FailedOrganisationReadAfterConfirmationEndsTheCommand) {
  script({billingJSON("active", true)});
  // The confirmation is printed only after this read, so the output ends with the page even though
  // the card was confirmed.
  server.answerJSON("GET", "/v1/orgs/acme", 403, R"({"detail":"token may not read acme"})");
  auto r = run({"billing", "setup", "--org", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kPage);
  EXPECT_EQ(r.err, "Error: token may not read acme (HTTP 403)\n");
}

class BillingPortal : public BillingTest {};

TEST_F(BillingPortal, PrintsTheLink) {
  server.answerJSON("POST", "/v1/orgs/acme/billing/portal", 200,
                    R"({"org":"acme","url":"https://pay.example/p/bps_1"})");
  auto r = run({"billing", "portal", "--org", "acme"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Open this page within 5 minutes to manage billing for acme:\n"
            "\n"
            "  https://pay.example/p/bps_1\n");
  EXPECT_EQ(r.err, "");
  auto reqs = server.requests();
  // Passing --org makes the lookup through /v1/info unnecessary, leaving one request. The
  // assertion also guards the index below.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, "");
}

TEST_F(BillingPortal, OrganisationWithoutACardIsRefused) {
  server.answerJSON("GET", "/v1/info", 200,
                    R"({"version":"1","caller":{"token_id":"t1","kind":"org","org":"acme"}})");
  server.answerJSON("POST", "/v1/orgs/acme/billing/portal", 409,
                    R"({"detail":"acme has no card yet. Run quarn billing setup"})");
  auto r = run({"billing", "portal"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: acme has no card yet. Run quarn billing setup (HTTP 409)\n");
  EXPECT_THAT(requestLines(), ElementsAre("GET /v1/info", "POST /v1/orgs/acme/billing/portal"));
}

}  // namespace
}  // namespace quarn::cli
