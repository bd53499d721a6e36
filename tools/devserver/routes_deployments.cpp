/*
 * Starts releases of an app and reports on its deployments and releases. Deploy, rollback, restart
 * and scale differ only in how they pick an image and a config; all four then go through one
 * helper that calls newRelease and answers 201. Rollback, restart and scale take their input from
 * releases already stored, so they need a live release or, for rollback, a named version. Checks
 * come before that helper, so a request they refuse starts nothing.
 */
#include <algorithm>

#include "access.h"
#include "api/releases.h"
#include "appconfig/defaults.h"
#include "appconfig/size.h"
#include "new_release.h"
#include "routes.h"
#include "rules.h"
#include "volumes.h"

namespace quarn::devserver {

namespace {

// Image and config are taken by value, so callers can pass members of a stored release: the copies
// are made before newRelease runs and do not depend on where that release is kept.
Reply startRelease(Call& call, AppEntry& app, std::string image, appconfig::Config config) {
  auto d = newRelease(call, app, std::move(image), std::move(config));
  if (!d) return d.error();
  return ok(*d, 201);
}

Reply createDeployment(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  api::CreateDeploymentRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  appconfig::Config& c = req.config;
  Rules rules;
  rules.check(!req.image.empty(), "body.image", "image is required");
  rules.check(c.app.empty() || c.app == a.app.name, "body.config.app",
              "config.app \"" + c.app + "\" is not the app " + a.app.name);
  rules.check(
      c.org.empty() || c.org == a.app.org, "body.config.org",
      "config.org \"" + c.org + "\" is not the organisation " + a.app.org + " of " + a.app.name);
  // A member left at zero is not set, as in a config file.
  if (c.app.empty()) c.app = a.app.name;
  // Defaults go in before checkConfig, so the limits are tested on the full config that will be
  // deployed, not on the sparse one that was sent.
  appconfig::SetDefaults(c);
  checkConfig(rules, c, "body.config.", {{"env", "body.config.env"}});
  if (rules.broken()) return rules.reply();

  // The first deploy that mounts a volume makes it, at its initial size.
  std::vector<appconfig::Mount> missing;
  int64_t newBytes = 0;
  // Collects the mounts that have no volume yet and the room they need. Two new mounts of 1gb
  // beside an existing one give two entries in missing and 2gb in newBytes.
  for (const appconfig::Mount& m : c.mounts) {
    if (findVolume(a, m.source) != nullptr) continue;
    missing.push_back(m);
    newBytes += m.initialSize.bytes;
  }
  // A null place matters only when a volume must be made. The check below stops that case, which
  // is why *place can be used in the loop after the release.
  const api::Server* place = placeForVolume(call.store, a, "");
  if (!missing.empty() && place == nullptr)
    return problem(422, "no ready server for the volumes of " + a.app.name);
  // Storage is checked before the release starts, so a shortfall leaves neither a release nor a
  // volume behind.
  if (auto shortfall = storageShortfall(call.store, a, newBytes)) return problem(422, *shortfall);
  // The config is moved away here; missing holds its own copies of the mounts and stays usable
  // afterwards.
  Reply reply = startRelease(call, a, std::move(req.image), std::move(c));
  // Volumes are added only once the release was accepted, so a refused deploy does not leave empty
  // ones.
  if (reply.status == 201) {
    for (const appconfig::Mount& m : missing)
      addVolume(call.store, a, m.source, m.initialSize.bytes, *place, call.now);
  }
  return reply;
}

Reply getDeployment(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  std::string id = call.param(2);
  // Only the deployments of this app are searched, so the id of another app's deployment gives
  // 404.
  for (const DeploymentEntry& d : (*app)->deployments) {
    if (d.deployment.id == id) return ok(d.deployment);
  }
  return problem(404, "deployment " + id + " of " + (*app)->app.name + " not found");
}

Reply listReleases(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  api::ReleaseList out;
  out.releases = api::List<api::Release>(std::vector<api::Release>{});
  // Walks the stored releases backwards, so the one added last comes first in the answer.
  for (auto it = (*app)->releases.rbegin(); it != (*app)->releases.rend(); ++it)
    out.releases.push_back(*it);
  return ok(out);
}

Reply rollback(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  api::RollbackRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  rules.check(req.version >= 0, "body.version", "version must be 1 or more, or left out");
  if (rules.broken()) return rules.reply();
  const api::Release* target = nullptr;
  // Version 0 means the caller left it out and wants the release before the live one.
  if (req.version == 0) {
    const api::Release* live = a.liveRelease();
    if (live == nullptr)
      return problem(409, "app " + a.app.name + " has no live release to roll back from");
    // The last match wins, which relies on releases being stored in rising version order. With v1
    // good, v2 failed and v3 live, the target is v1.
    for (const api::Release& r : a.releases) {
      if (r.version < live->version && r.status != "failed") target = &r;
    }
    if (target == nullptr) {
      return problem(
          409, "app " + a.app.name + " has no release before v" + std::to_string(live->version));
    }
  } else {
    target = a.release(req.version);
    if (target == nullptr) {
      return problem(
          404, "release v" + std::to_string(req.version) + " of " + a.app.name + " not found");
    }
  }
  // A rollback is a new release with the old image and config; the target itself is not made live
  // again.
  return startRelease(call, a, target->image, target->config);
}

Reply restart(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  const api::Release* live = (*app)->liveRelease();
  if (live == nullptr) {
    return problem(409,
                   "app " + (*app)->app.name + " has no live release to restart; deploy it first");
  }
  return startRelease(call, **app, live->image, live->config);
}

Reply scale(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  api::ScaleRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  rules.check(req.count || req.memory, "body", "give count, memory or both");
  std::optional<appconfig::Size> memory;
  if (req.memory) {
    auto parsed = appconfig::ParseSize(*req.memory);
    rules.check(parsed.has_value(), "body.memory",
                "memory \"" + *req.memory + "\" is not a size like 512mb");
    // Kept only when the text parsed, so the later step can tell a given size from none.
    if (parsed) memory = *parsed;
  }
  if (rules.broken()) return rules.reply();
  const api::Release* live = a.liveRelease();
  if (live == nullptr)
    return problem(409, "app " + a.app.name + " has no live release to scale; deploy it first");
  // The change is made on a copy, so the live release keeps the config it was deployed with. A
  // request with only count 4 on a live release of 2 instances at 256mb gives 4 at 256mb.
  appconfig::Config c = live->config;
  if (req.count) c.scale.count = *req.count;
  if (memory) c.scale.memory = *memory;
  Rules limits;
  // The second round of checks needs the merged config, so it can only run after the live release
  // is found. The pairs name the request fields that set these config members.
  checkConfig(limits, c, "body.", {{"scale.count", "body.count"}, {"scale.memory", "body.memory"}});
  if (limits.broken()) return limits.reply();
  return startRelease(call, a, live->image, std::move(c));
}

}  // namespace

void addDeploymentRoutes(Router& r) {
  std::string app = std::string("/v1/apps/") + kSeg;
  r.post(app + "/deployments", createDeployment);
  r.get(app + "/deployments/" + kSeg, getDeployment);
  r.get(app + "/releases", listReleases);
  r.post(app + "/rollback", rollback);
  r.post(app + "/restart", restart);
  r.post(app + "/scale", scale);
}

}  // namespace quarn::devserver
