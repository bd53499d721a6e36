/*
 * Manages organisations and their alert channels. Creating one and changing its limits are kept
 * for operators, while the other handlers for a single organisation rely on orgFor to find it or
 * supply the error. Updates are partial: a field that is absent keeps its value, and nothing is
 * written until the whole body has passed its checks. Answers are built by shared helpers,
 * orgRecord for the organisation and channelsOf for alerts, so that the full webhook URL does not
 * appear in them.
 */
#include "access.h"
#include "api/alerts.h"
#include "appconfig/size.h"
#include "appconfig/validate.h"
#include "org_view.h"
#include "routes.h"
#include "rules.h"

namespace quarn::devserver {

namespace {

constexpr size_t kMaxEmails = 10;
constexpr size_t kMaxWebhook = 2000;

Reply listOrgs(Call& call) {
  const api::Token& t = call.caller();
  // App tokens are refused outright, before the filter below, which tells only operators from the
  // rest.
  if (t.kind == "app") return problem(403, "an app token may only manage its app " + t.app);
  api::OrgList out;
  out.orgs = api::List<api::Org>(std::vector<api::Org>{});
  for (const auto& [slug, org] : call.store.orgs) {
    // An operator sees all organisations; an organisation token sees just the one whose slug it
    // carries.
    if (t.kind == "operator" || slug == t.org) out.orgs.push_back(orgRecord(call.store, org));
  }
  return ok(out);
}

Reply createOrg(Call& call) {
  if (auto denied = operatorOnly(call, "create organisations")) return *denied;
  api::CreateOrgRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  rules.check(appconfig::matchesNamePattern(req.slug), "body.slug",
              "slug must be 1 to 63 lowercase letters, digits and hyphens, not starting or ending "
              "with a hyphen");
  rules.check(lengthWithin(req.name, 1, 200), "body.name", "name must be 1 to 200 characters");
  if (rules.broken()) return rules.reply();
  // The slug is looked up only after its pattern has passed, so a malformed one gives a rule error
  // and not a conflict.
  if (call.store.org(req.slug)) return problem(409, "organisation " + req.slug + " already exists");
  OrgEntry& org = call.store.addOrg(req.slug, req.name, call.now);
  // Set by hand, as the organisation did not exist when the call came in and no orgFor lookup runs
  // here.
  call.aboutOrg = org.org.slug;
  return ok(orgRecord(call.store, org), 201);
}

Reply getOrg(Call& call) {
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  return ok(orgRecord(call.store, **org));
}

Reply updateOrg(Call& call) {
  if (auto denied = operatorOnly(call, "change the limits of an organisation")) return *denied;
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  api::UpdateOrgRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  if (req.maxApps) rules.check(*req.maxApps >= 0, "body.max_apps", "max_apps must be 0 or more");
  // Parsed sizes wait here until all the rules have passed, so one bad field cannot leave the
  // organisation half changed.
  std::optional<appconfig::Size> memory, storage;
  if (req.maxMemory) {
    auto s = appconfig::ParseSize(*req.maxMemory);
    rules.check(s.has_value(), "body.max_memory",
                "max_memory \"" + *req.maxMemory + "\" is not a size like 8gb");
    if (s) memory = *s;
  }
  if (req.maxStorage) {
    auto s = appconfig::ParseSize(*req.maxStorage);
    rules.check(s.has_value(), "body.max_storage",
                "max_storage \"" + *req.maxStorage + "\" is not a size like 20gb");
    if (s) storage = *s;
  }
  if (rules.broken()) return rules.reply();
  api::Org& o = (*org)->org;
  if (req.maxApps) o.maxApps = *req.maxApps;
  // The limit is stored as the text that Size produces, not as the caller wrote it.
  if (memory) o.maxMemory = memory->str();
  if (storage) o.maxStorage = storage->str();
  return ok(orgRecord(call.store, **org));
}

// The webhook is shown by its host and the last four characters only, as
// its URL works like a password.
std::string webhookHint(const std::string& url) {
  if (url.empty()) return "";
  // Drops the scheme if there is one; 3 is the length of "://". A text without it is used from its
  // start.
  std::string rest = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
  std::string host = rest.substr(0, rest.find_first_of("/?#"));
  // For the host hooks.example and a path ending in abcd1234 the hint is "hooks.example ...1234".
  // The size test keeps a URL shorter than four characters from starting below zero; it is then
  // shown whole.
  return host + " ..." + url.substr(url.size() >= 4 ? url.size() - 4 : 0);
}

api::AlertChannels channelsOf(const OrgEntry& org) {
  api::AlertChannels out;
  out.org = org.org.slug;
  out.emails = api::List<std::string>(org.alertEmails);
  out.webhook = webhookHint(org.alertWebhook);
  // Fixed at false, as this server sends no e-mail even when addresses are set.
  out.emailActive = false;
  return out;
}

Reply getAlerts(Call& call) {
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  return ok(channelsOf(**org));
}

// A rough filter, not a full address check: one character on each side of the first @ is enough,
// so "a@b" passes while "@b" and "a@" fail. Spaces and commas are refused, which also stops
// several addresses in one entry.
bool plausibleEmail(const std::string& s) {
  auto at = s.find('@');
  return s.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < s.size() &&
         s.find_first_of(" \t\r\n,") == std::string::npos;
}

Reply setAlerts(Call& call) {
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  api::SetAlertChannelsRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  if (req.emails) {
    rules.check(req.emails->size() <= kMaxEmails, "body.emails",
                "emails may hold at most 10 addresses");
    // Each address is checked under its own index, so the caller learns of all the bad ones in one
    // answer.
    for (size_t i = 0; i < req.emails->size(); ++i) {
      rules.check(plausibleEmail((*req.emails)[i]), "body.emails[" + std::to_string(i) + "]",
                  "\"" + (*req.emails)[i] + "\" is not an e-mail address");
    }
  }
  // An empty webhook skips the URL rules on purpose: storing it below removes the channel, whereas
  // leaving the field out keeps the current one.
  if (req.webhook && !req.webhook->empty()) {
    rules.check(req.webhook->size() <= kMaxWebhook, "body.webhook",
                "webhook must be at most 2000 characters");
    rules.check(req.webhook->starts_with("https://") && req.webhook->size() > 8, "body.webhook",
                "webhook must be an https URL");
  }
  if (rules.broken()) return rules.reply();
  // An empty list is a given value too and clears all addresses.
  if (req.emails) (*org)->alertEmails = *req.emails;
  if (req.webhook) (*org)->alertWebhook = *req.webhook;
  return ok(channelsOf(**org));
}

// E-mail is only logged here, so it always works; a webhook whose URL holds
// the word "fail" stands for one that answers with an error.
Reply testAlerts(Call& call) {
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  const OrgEntry& o = **org;
  // With neither channel set there is nothing to report on, so the answer is an error and not an
  // empty list.
  if (o.alertEmails.empty() && o.alertWebhook.empty()) {
    return problem(422, "organisation " + o.org.slug + " has no alert channel to test");
  }
  api::AlertTestResult out;
  out.results = api::List<api::AlertSendResult>(std::vector<api::AlertSendResult>{});
  if (!o.alertWebhook.empty()) {
    bool fails = o.alertWebhook.find("fail") != std::string::npos;
    // A failing webhook is a result inside a normal answer; the request itself still succeeds.
    out.results.push_back(api::AlertSendResult{
        "webhook", !fails, fails ? "the webhook answered 500 Internal Server Error" : ""});
  }
  if (!o.alertEmails.empty()) out.results.push_back(api::AlertSendResult{"email", true, ""});
  return ok(out);
}

}  // namespace

void addOrgRoutes(Router& r) {
  std::string org = std::string("/v1/orgs/") + kSeg;
  r.get("/v1/orgs", listOrgs);
  r.post("/v1/orgs", createOrg);
  r.get(org, getOrg);
  r.patch(org, updateOrg);
  r.get(org + "/alerts", getAlerts);
  r.patch(org + "/alerts", setAlerts);
  r.post(org + "/alerts/test", testAlerts);
}

}  // namespace quarn::devserver
