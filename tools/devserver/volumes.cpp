/*
 * Finds, places and creates volumes and measures them against the organisation's storage limit.
 * addVolume checks nothing itself: the server and the room for the volume must be settled
 * beforehand, for which placeForVolume and storageShortfall serve. A new volume is pending until
 * Store::advance passes its readyAt.
 */
#include "volumes.h"

#include "org_view.h"
#include "random_text.h"

namespace quarn::devserver {

VolumeEntry* findVolume(AppEntry& app, const std::string& name) {
  for (VolumeEntry& v : app.volumes) {
    if (v.volume.name == name) return &v;
  }
  return nullptr;
}

std::string mountedBy(const AppEntry& app, const std::string& volume) {
  const api::Release* live = app.liveRelease();
  if (live == nullptr || live->config.scale.count < 1) return "";
  for (const appconfig::Mount& m : live->config.mounts) {
    // Only the first instance is named, whatever the count: "web" scaled to 3 gives "web-1".
    if (m.source == volume) return app.app.name + "-1";
  }
  return "";
}

const api::Server* placeForVolume(const Store& store, const AppEntry& app,
                                  const std::string& region) {
  for (const api::Server& s : store.servers) {
    bool usable = s.state == "ready" && (s.owner == "platform" || s.owner == app.app.org);
    if (usable && (region.empty() || s.region == region)) return &s;
  }
  return nullptr;
}

VolumeEntry& addVolume(Store& store, AppEntry& app, std::string name, int64_t bytes,
                       const api::Server& place, Clock::time_point now) {
  VolumeEntry v;
  v.volume.id = "vol_" + randomHex(12);
  v.volume.app = app.app.name;
  v.volume.name = std::move(name);
  v.volume.server = place.name;
  v.volume.region = place.region;
  v.volume.size = sizeText(bytes);
  v.volume.sizeBytes = bytes;
  v.volume.state = "pending";
  v.volume.createdAt = toTime(now);
  v.readyAt = now + store.opts.deployDuration;
  app.volumes.push_back(std::move(v));
  // The reference points into a vector, so adding another volume to the app can invalidate it.
  return app.volumes.back();
}

std::optional<std::string> storageShortfall(const Store& store, const AppEntry& app, int64_t more) {
  const OrgEntry* org = store.org(app.app.org);
  if (org == nullptr) return std::nullopt;
  auto limit = limitsOf(*org).storage;
  int64_t held = reservedStorage(store, app.app.org);
  // No limit means no shortfall, and an exact fit passes: 8 GB held plus 2 GB more is within 10
  // GB.
  if (!limit || held + more <= *limit) return std::nullopt;
  return app.app.org + " holds " + sizeText(held) + " of volumes and may hold " + sizeText(*limit) +
         "; " + sizeText(more) + " more does not fit";
}

}  // namespace quarn::devserver
