/*
 * Works out what an organisation may use and what it already reserves. The figures are computed
 * from the store on each call, so no running totals need updating when apps or volumes change.
 * Nothing here takes the store's lock; the caller must hold it.
 */
#include "org_view.h"

#include <algorithm>

#include "appconfig/size.h"
#include "deployments.h"

namespace quarn::devserver {

namespace {

constexpr int64_t kFreeApps = 3;
constexpr int64_t kFreeMemory = 1 * appconfig::Size::kGB;
constexpr int64_t kFreeStorage = 5 * appconfig::Size::kGB;

int64_t bytesOf(const std::string& size) {
  auto parsed = appconfig::ParseSize(size);
  // A size that cannot be parsed counts as 0 bytes, which as a limit allows nothing.
  return parsed ? parsed->bytes : 0;
}

}  // namespace

std::string sizeText(int64_t bytes) {
  return appconfig::Size{bytes}.str();
}

Limits limitsOf(const OrgEntry& org) {
  Limits l{org.org.maxApps, bytesOf(org.org.maxMemory), std::nullopt};
  if (!org.org.maxStorage.empty()) l.storage = bytesOf(org.org.maxStorage);
  if (org.org.billingState == "free") {
    // The free plan can only lower a limit: 10 apps become 3, while a stored limit of 2 stays 2.
    l.apps = std::min(l.apps, kFreeApps);
    l.memory = std::min(l.memory, kFreeMemory);
    if (l.storage) l.storage = std::min(*l.storage, kFreeStorage);
  }
  return l;
}

int64_t reservedMemory(const Store& store, std::string_view org, std::string_view exceptApp) {
  int64_t sum = 0;
  for (const auto& [name, app] : store.apps) {
    if (app.app.org != org || name == exceptApp) continue;
    // An app without a live release reserves nothing, even while its first deployment is running.
    if (const api::Release* live = app.liveRelease()) {
      sum += live->config.scale.count * instanceMemory(live->config);
    }
  }
  return sum;
}

int64_t reservedStorage(const Store& store, std::string_view org) {
  int64_t sum = 0;
  for (const auto& [name, app] : store.apps) {
    if (app.app.org != org) continue;
    for (const VolumeEntry& v : app.volumes)
      sum += v.volume.sizeBytes;
  }
  return sum;
}

api::Org orgRecord(const Store& store, const OrgEntry& org) {
  // Works on a copy, so the computed limits and sums never reach the stored record.
  api::Org o = org.org;
  Limits l = limitsOf(org);
  o.appLimit = l.apps;
  o.memoryLimit = sizeText(l.memory);
  o.storageLimit = l.storage ? sizeText(*l.storage) : "";
  o.apps =
      static_cast<int64_t>(std::count_if(store.apps.begin(), store.apps.end(), [&](const auto& a) {
        return a.second.app.org == org.org.slug;
      }));
  o.reservedMemory = sizeText(reservedMemory(store, org.org.slug));
  o.reservedStorage = sizeText(reservedStorage(store, org.org.slug));
  return o;
}

}  // namespace quarn::devserver
