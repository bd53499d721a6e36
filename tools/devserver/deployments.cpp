/*
 * Creates releases, moves their deployments along, and derives instances and alerts from the live
 * release. Nothing here runs on a timer: deployRelease stores a plan of events, and
 * advanceDeployments adds those that are due at the time it is given. instancesOf and alertOf do
 * not advance anything, so a caller that wants the present state has to advance the app first.
 */
#include "deployments.h"

#include <algorithm>

#include "random_text.h"

namespace quarn::devserver {

namespace {

std::string instances(int64_t n) {
  return std::to_string(n) + (n == 1 ? " instance" : " instances");
}

// Each number is a fraction of the run time. They must rise, as advanceDeployments stops at the
// first event that is not due, and the pull must stay second, as that event turns the release to
// "deploying".
std::vector<PlannedEvent> planFor(const api::Release& r, int64_t count, bool fails,
                                  const std::string& app) {
  std::string v = "v" + std::to_string(r.version);
  std::vector<PlannedEvent> plan = {
      {0.0, "Release " + v + " created from " + r.image},
      {0.2, "Pulling " + r.image},
  };
  if (count == 0) {
    plan.push_back({0.5, "Stopping every instance, as " + v + " asks for 0 instances"});
    plan.push_back({1.0, "Release " + v + " is live with no instance running"});
    return plan;
  }
  plan.push_back({0.45, "Starting " + instances(count) + " of " + v});
  if (fails) {
    plan.push_back({0.7, "Instance " + app + "-1 of " + v +
                             " exited with status 1 before its health check passed"});
    plan.push_back({1.0, "Stopped " + v + "; the instances that ran before keep running"});
  } else {
    plan.push_back(
        {0.75, "Health checks pass on " + std::to_string(count) + " of " + instances(count)});
    plan.push_back({1.0, "Release " + v + " is live"});
  }
  return plan;
}

// Settles the deployment and its release. A failure returns early and leaves the other releases
// and liveSince as they are, so the release that was live stays live.
void finish(AppEntry& app, DeploymentEntry& d, Clock::time_point end) {
  api::Release* r = app.release(d.deployment.release);
  if (d.fails) {
    d.deployment.state = "failed";
    d.deployment.message = d.failure;
    if (r) r->status = "failed";
    return;
  }
  d.deployment.state = "succeeded";
  d.deployment.message.clear();
  // The old active release has to step down before the new one is marked, or the loop would
  // supersede the new one as well.
  for (api::Release& other : app.releases) {
    if (other.status == "active") other.status = "superseded";
  }
  if (r) r->status = "active";
  app.app.release = d.deployment.release;
  // This is the time the last event was due, not the time someone asked, so it does not depend on
  // how often the state is read.
  app.liveSince = end;
}

bool crashes(const api::Release& r) {
  return r.image.find("crash") != std::string::npos;
}

}  // namespace

// Both usage and the instance list take their memory from here, so the two agree on the default.
int64_t instanceMemory(const appconfig::Config& config) {
  return config.scale.memory.bytes > 0 ? config.scale.memory.bytes : 256 * appconfig::Size::kMB;
}

api::Deployment deployRelease(Store& store, AppEntry& app, std::string image,
                              appconfig::Config config, std::string createdBy,
                              Clock::time_point now) {
  // Lets a deployment that was due to end by now end with its own result; otherwise the loop below
  // would mark it as replaced.
  advanceDeployments(app, now);
  api::Release r;
  r.id = "rel_" + randomHex(12);
  r.app = app.app.name;
  // New releases are appended, so the last one has the highest version: after v4 comes v5, and the
  // first is v1.
  r.version = app.releases.empty() ? 1 : app.releases.back().version + 1;
  r.image = std::move(image);
  r.config = std::move(config);
  r.status = "pending";
  r.createdAt = toTime(now);
  r.createdBy = std::move(createdBy);

  // A newer release wins over one that is still on its way.
  for (DeploymentEntry& old : app.deployments) {
    if (old.deployment.state != "running") continue;
    old.deployment.state = "failed";
    old.deployment.message =
        "replaced by release v" + std::to_string(r.version) + " before it finished";
    old.deployment.updatedAt = toTime(now);
    if (api::Release* oldRelease = app.release(old.deployment.release))
      oldRelease->status = "failed";
  }

  DeploymentEntry d;
  // The outcome is fixed here from the image's name; the plan tells the same outcome, and finish
  // applies it at the end.
  d.fails = r.image.find("fail") != std::string::npos;
  d.failure = "instance " + app.app.name + "-1 of v" + std::to_string(r.version) +
              " exited with status 1 before its health check passed";
  d.plan = planFor(r, r.config.scale.count, d.fails, app.app.name);
  d.started = now;
  d.runTime = store.opts.deployDuration;
  d.deployment.id = "dep_" + randomHex(12);
  d.deployment.app = app.app.name;
  d.deployment.release = r.version;
  d.deployment.strategy =
      r.config.deploy.strategy.empty() ? "start-first" : r.config.deploy.strategy;
  d.deployment.state = "running";
  d.deployment.events = api::List<api::Event>(std::vector<api::Event>{});
  d.deployment.createdAt = toTime(now);
  d.deployment.updatedAt = toTime(now);
  // The release is moved away here, so everything read from it has to come before this line.
  app.releases.push_back(std::move(r));
  app.deployments.push_back(std::move(d));
  // Adds the event at fraction 0.0 right away. With a run time of 0 the whole plan is due, and the
  // deployment is returned already ended.
  advanceDeployments(app, now);
  return app.deployments.back().deployment;
}

// `done` counts the events already added, so repeated calls add none twice. With a run time of 10
// s and a call after 5 s, the events at 0, 2 and 4.5 s are added, and the one at 7.5 s waits for a
// later call.
void advanceDeployments(AppEntry& app, Clock::time_point now) {
  for (DeploymentEntry& d : app.deployments) {
    if (d.deployment.state != "running") continue;
    while (d.done < d.plan.size()) {
      const PlannedEvent& step = d.plan[d.done];
      auto due = d.started + std::chrono::duration_cast<Clock::duration>(d.runTime * step.at);
      if (due > now) break;
      d.deployment.events.push_back(api::Event{toTime(due), step.message});
      d.deployment.message = step.message;
      d.deployment.updatedAt = toTime(due);
      if (d.done == 1) {
        if (api::Release* r = app.release(d.deployment.release)) r->status = "deploying";
      }
      ++d.done;
      // finish comes after the event's own message is set, so its final message replaces that one.
      if (d.done == d.plan.size()) finish(app, d, due);
    }
  }
}

std::vector<api::Instance> instancesOf(const Store& store, const AppEntry& app) {
  std::vector<api::Instance> out;
  const api::Release* live = app.liveRelease();
  if (live == nullptr) return out;
  std::vector<const api::Server*> places;
  for (const api::Server& s : store.servers) {
    // Servers that are not the platform's or not ready get no instances. If none is left, server
    // and region stay unset.
    if (s.owner == "platform" && s.state == "ready") places.push_back(&s);
  }
  int64_t count = live->config.scale.count;
  int64_t memory = instanceMemory(live->config);
  for (int64_t i = 0; i < count; ++i) {
    api::Instance in;
    in.id = app.app.name + "-" + std::to_string(i + 1);
    in.release = live->version;
    if (!places.empty()) {
      // Takes the servers in turn: three instances on two servers go to the first, the second and
      // the first again.
      const api::Server* s = places[static_cast<size_t>(i) % places.size()];
      in.server = s->name;
      in.region = s->region;
    }
    in.desired = "running";
    if (crashes(*live)) {
      in.state = "restarting";
      in.health = "unhealthy";
      in.message = "exited with status 137 (out of memory); restarted 5 times";
    } else {
      in.state = "running";
      in.health = "healthy";
    }
    in.cpu = 0.05 * static_cast<double>(i + 1);
    // Gives 30 to 65 percent of the reserved memory, in steps of 7 that start over after six
    // instances: the first shows 30, the second 37.
    in.memory = memory / 100 * (30 + 7 * (i % 6));
    in.createdAt = toTime(app.liveSince);
    in.updatedAt = toTime(app.liveSince);
    out.push_back(std::move(in));
  }
  return out;
}

std::optional<api::Alert> alertOf(const Store& store, const AppEntry& app) {
  const api::Release* live = app.liveRelease();
  // A crashing release scaled to 0 has no instance that could restart, so it raises no alert.
  if (live == nullptr || !crashes(*live) || live->config.scale.count == 0) return std::nullopt;
  api::Alert a;
  a.state = "crashloop";
  a.since = toTime(app.liveSince);
  a.message = "Every instance of v" + std::to_string(live->version) +
              " keeps restarting.\nThe last exit was status 137 (out of memory).";
  auto org = store.orgs.find(app.app.org);
  // No webhook is called here; the text of its address alone decides whether the alert reports a
  // failed sending.
  if (org != store.orgs.end() && org->second.alertWebhook.find("fail") != std::string::npos) {
    a.notifyError = "the webhook answered 500 Internal Server Error";
  }
  return a;
}

}  // namespace quarn::devserver
