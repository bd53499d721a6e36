// Request bodies as the server receives them.
#include <gtest/gtest.h>

#include "api/alerts.h"
#include "api/apps.h"
#include "api/billing.h"
#include "api/certs.h"
#include "api/deployments.h"
#include "api/orgs.h"
#include "api/secrets.h"
#include "api/tokens.h"
#include "api/volumes.h"

namespace quarn::api {
namespace {

// The body is encoded while the table is built, so requests of unrelated types can share one table
// and one loop.
struct Case {
  const char* name;
  std::string got;
  const char* want;
};

// The offset changes only how the instant is written, not the instant itself. With 1797349260 and
// 3600, 15:41:00 UTC is written as 16:41:00+01:00.
Time at(int64_t unixSeconds, int32_t offsetSeconds = 0) {
  Time t;
  t.unixSeconds = unixSeconds;
  t.offsetSeconds = offsetSeconds;
  return t;
}

TEST(Requests, MarkedMembersAreLeftOutOrKept) {
  // Zero is a limit that someone can ask for, so it has to be sent, while the two limits that were
  // not set have to be left out. Dropping zeros would turn this request into one that changes
  // nothing.
  UpdateOrgRequest onlyZeroApps;
  onlyZeroApps.maxApps = 0;
  UpdateOrgRequest allLimits{5, "8gb", "20gb"};

  // The same rule for a list and a text: an empty value that was set is sent as [] or "", which
  // differs from a member that was never set and is left out.
  SetAlertChannelsRequest emptyEmails;
  emptyEmails.emails = std::vector<std::string>{};
  SetAlertChannelsRequest emptyWebhook;
  emptyWebhook.webhook = "";
  SetAlertChannelsRequest both{std::vector<std::string>{"a@x.io", "b@x.io"},
                               "https://hooks.example/T0&x"};

  // The values go by position: kind, org, app, name, expiry. Here an empty org or app is left out
  // of the body, unlike the empty webhook above, so each token names just one of the two.
  CreateTokenRequest noExpiry{"org", "acme", "", "ci", std::nullopt};
  CreateTokenRequest appToken{"app", "", "web", "deploy", at(1797349260, 3600)};

  // A count of zero must reach the server, although a zero is easily taken for "not given".
  ScaleRequest zeroCount;
  zeroCount.count = 0;

  for (
      const Case& c : {
          Case{"update_org_only_zero_apps", json::encode(onlyZeroApps), R"({"max_apps":0})"},
          Case{"update_org_nothing", json::encode(UpdateOrgRequest{}), "{}"},
          Case{"update_org_all", json::encode(allLimits),
               R"({"max_apps":5,"max_memory":"8gb","max_storage":"20gb"})"},
          Case{"alerts_empty_list", json::encode(emptyEmails), R"({"emails":[]})"},
          Case{"alerts_nothing", json::encode(SetAlertChannelsRequest{}), "{}"},
          Case{"alerts_empty_webhook", json::encode(emptyWebhook), R"({"webhook":""})"},
          Case{"alerts_both", json::encode(both),
               R"({"emails":["a@x.io","b@x.io"],"webhook":"https://hooks.example/T0\u0026x"})"},
          Case{"token_without_expiry", json::encode(noExpiry),
               R"({"kind":"org","org":"acme","name":"ci"})"},
          Case{
              "token_with_expiry", json::encode(appToken),
              R"({"kind":"app","app":"web","name":"deploy","expires_at":"2026-12-15T16:41:00+01:00"})"},
          Case{"rollback_previous", json::encode(RollbackRequest{}), "{}"},
          Case{"rollback_version", json::encode(RollbackRequest{3}), R"({"version":3})"},
          Case{"scale_zero_count", json::encode(zeroCount), R"({"count":0})"},
          Case{"scale_memory", json::encode(ScaleRequest{std::nullopt, "512mb"}),
               R"({"memory":"512mb"})"},
          Case{"set_secrets_sorted",
               json::encode(SetSecretsRequest{{{"B", "<x>"}, {"A", "1"}}, false}),
               R"({"values":{"A":"1","B":"\u003cx\u003e"}})"},
          Case{"set_secrets_staged", json::encode(SetSecretsRequest{{{"A", "1"}}, true}),
               R"({"values":{"A":"1"},"stage":true})"},
          Case{"set_secrets_never_set", json::encode(SetSecretsRequest{}), R"({"values":null})"},
          Case{"unset_secrets", json::encode(UnsetSecretsRequest{{"A", "B"}, true}),
               R"({"names":["A","B"],"stage":true})"},
          Case{"volume_name_only", json::encode(CreateVolumeRequest{"data", "", ""}),
               R"({"name":"data"})"},
          Case{"volume_all", json::encode(CreateVolumeRequest{"data", "2gb", "eu"}),
               R"({"name":"data","size":"2gb","region":"eu"})"},
          Case{"extend_volume", json::encode(ExtendVolumeRequest{"4gb"}), R"({"size":"4gb"})"},
          Case{"billing_setup_no_email", json::encode(BillingSetupRequest{}), "{}"},
          Case{"billing_setup_email", json::encode(BillingSetupRequest{"a@x.io"}),
               R"({"email":"a@x.io"})"},
          Case{"create_org", json::encode(CreateOrgRequest{"acme", "Acme & Co"}),
               R"({"slug":"acme","name":"Acme \u0026 Co"})"},
          Case{"create_app", json::encode(CreateAppRequest{"web", "acme"}),
               R"({"name":"web","org":"acme"})"},
          Case{"add_cert", json::encode(AddCertRequest{"www.example.com"}),
               R"({"hostname":"www.example.com"})"},
      }) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace quarn::api
