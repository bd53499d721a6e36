/*
 * Lets operators list the servers with the memory their instances reserve and warnings on
 * capacity. It first adds up the instances of all apps with a live release, then goes over the
 * servers once more, as the memory warning needs the finished sums.
 */
#include "access.h"
#include "api/capacity.h"
#include "deployments.h"
#include "routes.h"

namespace quarn::devserver {

namespace {

// The fleet with what the instances that should run there reserve, and a
// warning for every capacity problem.
Reply listServers(Call& call) {
  if (auto denied = operatorOnly(call, "list servers")) return *denied;
  api::ServerList out;
  out.servers = api::List<api::Server>(call.store.servers);
  for (const auto& [name, app] : call.store.apps) {
    const api::Release* live = app.liveRelease();
    // The memory per instance comes from the live config, so an app without one adds nothing.
    if (live == nullptr) continue;
    for (const api::Instance& in : instancesOf(call.store, app)) {
      for (api::Server& s : out.servers) {
        // The shift turns bytes into whole megabytes for each instance: three of 536870912 bytes
        // add 3 times 512, so 1536.
        if (s.name == in.server) s.instanceMemoryMb += instanceMemory(live->config) >> 20;
      }
    }
  }
  for (api::Server& s : out.servers) {
    if (s.instanceMemoryMb > s.appMemoryMb) {
      s.warnings.push_back("Instances on " + s.name + " reserve " +
                           std::to_string(s.instanceMemoryMb) + "MB, more than the " +
                           std::to_string(s.appMemoryMb) + "MB it has for apps.");
    }
    // Skipped when the share is unknown; 14 warns and 15 does not.
    if (auto free = api::DiskFreePercent(s); free && *free < 15) {
      s.warnings.push_back("Only " + std::to_string(*free) + " % of the image disk of " + s.name +
                           " is free; old images are removed first, then new deploys there fail.");
    }
    if (!s.lastSeenAt) {
      s.warnings.push_back("The agent on " + s.name + " has never reported; check that it runs.");
    }
  }
  return ok(out);
}

}  // namespace

void addServerRoutes(Router& r) {
  r.get("/v1/servers", listServers);
}

}  // namespace quarn::devserver
