/*
 * Lists, creates, extends and destroys the volumes of an app. Sizes from a request pass through
 * one parser with fixed bounds, and both creating and extending ask whether the storage limit has
 * room before they change anything. A volume can only grow, and it cannot be destroyed while an
 * instance mounts it. Answers add the mounting instance, which is worked out at that moment.
 */
#include <algorithm>

#include "access.h"
#include "api/volumes.h"
#include "appconfig/size.h"
#include "appconfig/validate.h"
#include "org_view.h"
#include "routes.h"
#include "rules.h"
#include "volumes.h"

namespace quarn::devserver {

namespace {

constexpr int64_t kMinVolume = 1 * appconfig::Size::kGB;
constexpr int64_t kMaxVolume = 500 * appconfig::Size::kGB;

// Fills in the instance on a copy, so the stored entry never holds a mount that could go stale.
api::Volume shown(const AppEntry& app, const VolumeEntry& v) {
  api::Volume out = v.volume;
  out.instance = mountedBy(app, out.name);
  return out;
}

// Checks a size text against the volume bounds, recording what is wrong.
std::optional<int64_t> volumeSize(Rules& rules, const std::string& text) {
  auto size = appconfig::ParseSize(text);
  rules.check(size.has_value(), "body.size", "size \"" + text + "\" is not a size like 1gb");
  if (!size) return std::nullopt;
  bool within = size->bytes >= kMinVolume && size->bytes <= kMaxVolume;
  rules.check(within, "body.size", "size must be between 1gb and 500gb");
  return within ? std::optional(size->bytes) : std::nullopt;
}

// The amount is what would be added, not the new total; no value means that it fits.
std::optional<Reply> storageFits(const Call& call, const AppEntry& app, int64_t more) {
  if (auto shortfall = storageShortfall(call.store, app, more)) return problem(422, *shortfall);
  return std::nullopt;
}

Reply listVolumes(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  api::VolumeList out;
  out.volumes = api::List<api::Volume>(std::vector<api::Volume>{});
  for (const VolumeEntry& v : (*app)->volumes)
    out.volumes.push_back(shown(**app, v));
  return ok(out);
}

Reply createVolume(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  api::CreateVolumeRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  rules.check(appconfig::matchesVolumeName(req.name), "body.name",
              "name must be 1 to 30 lowercase letters, digits and underscores, starting with a "
              "letter or digit");
  // A missing size becomes 1gb, the smallest one allowed.
  auto bytes = volumeSize(rules, req.size.empty() ? "1gb" : req.size);
  const api::Server* place = placeForVolume(call.store, a, req.region);
  // Region is checked with the other fields, so a bad name, size and region are all reported
  // together.
  rules.check(place != nullptr, "body.region", "no ready server in region " + req.region);
  if (rules.broken()) return rules.reply();
  if (findVolume(a, req.name))
    return problem(409, "volume " + req.name + " of " + a.app.name + " already exists");
  if (auto full = storageFits(call, a, *bytes)) return *full;

  addVolume(call.store, a, req.name, *bytes, *place, call.now);
  // Relies on addVolume putting the new volume at the end of the list.
  return ok(shown(a, a.volumes.back()), 201);
}

Reply extendVolume(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  // Points into a.volumes; nothing below adds or removes a volume, so it stays valid to the end.
  VolumeEntry* v = findVolume(a, call.param(2));
  if (v == nullptr)
    return problem(404, "volume " + call.param(2) + " of " + a.app.name + " not found");
  api::ExtendVolumeRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  std::optional<int64_t> bytes;
  if (req.size.empty()) {
    // Unlike createVolume, extending has no default: an empty size is an error.
    rules.check(false, "body.size", "size is required");
  } else {
    bytes = volumeSize(rules, req.size);
  }
  if (bytes) {
    // An equal size is refused as well, so each accepted call adds at least one byte.
    rules.check(*bytes > v->volume.sizeBytes, "body.size",
                "size " + sizeText(*bytes) + " must be larger than the current " + v->volume.size);
  }
  if (rules.broken()) return rules.reply();
  // Only the growth is counted: going from 10gb to 15gb asks for 5gb, as the first 10 are already
  // in use.
  if (auto full = storageFits(call, a, *bytes - v->volume.sizeBytes)) return *full;
  v->volume.size = sizeText(*bytes);
  v->volume.sizeBytes = *bytes;
  // Growing takes time like a deploy: the volume goes back to pending, and readyAt lies one
  // deployDuration ahead. Text and byte count are set together so that they agree.
  v->volume.state = "pending";
  v->readyAt = call.now + call.store.opts.deployDuration;
  return ok(shown(a, *v));
}

Reply destroyVolume(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  std::string name = call.param(2);
  if (findVolume(a, name) == nullptr)
    return problem(404, "volume " + name + " of " + a.app.name + " not found");
  // A mounted volume gives 409 and stays. The name of its user goes into the message, so the
  // caller knows what to change first.
  if (std::string by = mountedBy(a, name); !by.empty()) {
    return problem(409, "volume " + name + " is mounted by " + by +
                            "; deploy a release without the mount first");
  }
  std::erase_if(a.volumes, [&](const VolumeEntry& v) { return v.volume.name == name; });
  return noContent();
}

}  // namespace

void addVolumeRoutes(Router& r) {
  std::string app = std::string("/v1/apps/") + kSeg;
  r.get(app + "/volumes", listVolumes);
  r.post(app + "/volumes", createVolume);
  r.post(app + "/volumes/" + kSeg + "/extend", extendVolume);
  r.del(app + "/volumes/" + kSeg, destroyVolume);
}

}  // namespace quarn::devserver
