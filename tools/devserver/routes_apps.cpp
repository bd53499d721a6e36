/*
 * Answers the requests about the server itself and about apps: listing, creating, reading,
 * deleting, status and memory figures. Handlers for a single app start with appFor and return its
 * error unchanged. They run with the store locked by the router, so the pointers they get from it
 * hold until they erase the entry.
 */
#include "access.h"
#include "api/info.h"
#include "api/status.h"
#include "appconfig/validate.h"
#include "deployments.h"
#include "org_view.h"
#include "routes.h"
#include "rules.h"

namespace quarn::devserver {

namespace {

Reply info(Call& call) {
  api::Info out;
  out.version = "devserver";
  out.appDomain = call.store.opts.appDomain;
  out.registry = call.store.opts.registry;
  const api::Token& t = call.caller();
  out.caller = api::Caller{t.id, t.kind, t.org, t.app};
  return ok(out);
}

Reply listApps(Call& call) {
  const api::Token& t = call.caller();
  std::optional<std::string> org = call.query("org");
  if (org && !org->empty()) {
    auto o = orgFor(call, *org);
    // An app token continues despite the error. The filters below then leave its own app if that
    // belongs to the organisation asked for, or an empty list.
    if (!o && t.kind != "app") return o.error();
  }
  api::AppList out;
  out.apps = api::List<api::App>(std::vector<api::App>{});
  for (const auto& [name, app] : call.store.apps) {
    if (org && !org->empty() && app.app.org != *org) continue;
    // The token's kind narrows the list further: an org token sees its organisation's apps and an
    // app token just its own.
    if (t.kind == "org" && app.app.org != t.org) continue;
    if (t.kind == "app" && name != t.app) continue;
    out.apps.push_back(app.app);
  }
  return ok(out);
}

Reply createApp(Call& call) {
  if (call.caller().kind == "app") return problem(403, "an app token may not create apps");
  api::CreateAppRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  rules.check(appconfig::matchesNamePattern(req.name), "body.name",
              "name must be 1 to 63 lowercase letters, digits and hyphens, not starting or ending "
              "with a hyphen");
  rules.check(!req.org.empty(), "body.org", "org is required");
  // Both rules are checked before this return, so one answer can report a bad name and a missing
  // org together.
  if (rules.broken()) return rules.reply();
  auto org = orgFor(call, req.org);
  if (!org) return org.error();
  // App names are unique across the whole store, not per organisation, since the store finds an
  // app by name alone.
  if (call.store.app(req.name)) return problem(409, "app " + req.name + " already exists");
  api::Org figures = orgRecord(call.store, **org);
  // The count does not include the new app yet: with a limit of 3, an organisation with 2 apps may
  // create one and an organisation with 3 may not.
  if (figures.apps >= figures.appLimit) {
    return problem(
        422,
        "organisation " + req.org + " may have " + std::to_string(figures.appLimit) +
            " apps and has " + std::to_string(figures.apps) +
            (figures.billingState == "free" ? "; run quarn billing setup to raise the limit" : ""));
  }
  return ok(call.store.addApp(req.name, req.org, call.now).app, 201);
}

Reply getApp(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  return ok((*app)->app);
}

Reply deleteApp(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  // Comes after appFor, so a token that cannot reach the app gets appFor's error instead of this
  // one.
  if (call.caller().kind == "app") return problem(403, "an app token may not delete its app");
  // Copied because erasing the map entry destroys the string it comes from, and the name is still
  // needed for the tokens.
  std::string name = (*app)->app.name;
  call.store.apps.erase(name);
  // Tokens bound to the app go with it; a later request with one gets a 401 as unknown.
  std::erase_if(call.store.tokens, [&](const TokenEntry& t) { return t.token.app == name; });
  return noContent();
}

Reply appStatus(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  api::AppStatus out;
  out.app = a.app;
  // Release and deployment are filled in separately: an app whose first deployment has not
  // produced a live release has only the second.
  if (const api::Release* live = a.liveRelease()) out.release = *live;
  if (!a.deployments.empty()) out.deployment = a.deployments.back().deployment;
  out.instances = api::List<api::Instance>(instancesOf(call.store, a));
  out.alert = alertOf(call.store, a);
  return ok(out);
}

// Memory history since the app was created, at most 30 days of it; the
// figures are made up from the live release's memory limit.
Reply appMetrics(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  const AppEntry& a = **app;
  api::AppMetrics out;
  out.app = a.app.name;
  out.memory = api::List<api::MemoryWindow>(std::vector<api::MemoryWindow>{});
  // Without a live release the answer still lists the four windows, but with their names alone.
  const api::Release* live = a.liveRelease();
  if (live != nullptr) {
    out.memoryLimit = instanceMemory(live->config);
    out.count = live->config.scale.count;
  }
  using std::chrono::hours;
  const std::pair<const char*, hours> windows[] = {
      {"24h", hours(24)}, {"7d", hours(24 * 7)}, {"14d", hours(24 * 14)}, {"30d", hours(24 * 30)}};
  for (const auto& [name, length] : windows) {
    api::MemoryWindow w;
    w.window = name;
    if (live != nullptr) {
      auto created = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
          std::chrono::nanoseconds(a.app.createdAt.unixNanos())));
      // A window never starts before the app existed. For an app created two days ago, "24h"
      // starts a day ago and the three longer ones all start at its creation.
      auto start = std::max(created, call.now - length);
      w.from = toTime(start);
      // Dividing first keeps the product small, at the cost of dropping the remainder: a limit of
      // 1050 gives 10 * 41 = 410.
      w.average = out.memoryLimit / 100 * 41;
      // A longer history has seen a higher peak; windows over the same
      // history agree.
      auto span = std::chrono::duration_cast<hours>(call.now - start).count();
      // The peak starts at 60 percent and gains one point per 12 hours: 24 hours give 62, 7 days
      // 74, 14 days 88. It stops at 90 after 15 days.
      w.peak = out.memoryLimit / 100 * (60 + std::min<int64_t>(30, span / 12));
      // The start of a five-minute step a third into the history.
      auto peak = std::chrono::floor<std::chrono::minutes>(start + (call.now - start) / 3);
      // Minutes since the epoch modulo 5 are taken off, so 12:38 becomes 12:35.
      w.peakAt = toTime(
          peak - std::chrono::minutes(peak.time_since_epoch() / std::chrono::minutes(1) % 5));
    }
    out.memory.push_back(w);
  }
  return ok(out);
}

}  // namespace

void addAppRoutes(Router& r) {
  // kSeg matches no slash, so the pattern for a single app does not also catch its "/status" and
  // "/metrics" paths.
  r.get("/v1/info", info);
  r.get("/v1/apps", listApps);
  r.post("/v1/apps", createApp);
  r.get(std::string("/v1/apps/") + kSeg, getApp);
  r.del(std::string("/v1/apps/") + kSeg, deleteApp);
  r.get(std::string("/v1/apps/") + kSeg + "/status", appStatus);
  r.get(std::string("/v1/apps/") + kSeg + "/metrics", appMetrics);
}

}  // namespace quarn::devserver
