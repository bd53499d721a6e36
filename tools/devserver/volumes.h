// Volumes of an app: where a new one goes, what it holds against the
// organisation's limit, and which instance mounts it.
#pragma once

#include <optional>
#include <string>

#include "state.h"

namespace quarn::devserver {

VolumeEntry* findVolume(AppEntry& app, const std::string& name);

// The instance of the live release that mounts the volume; empty for none.
std::string mountedBy(const AppEntry& app, const std::string& volume);

// The first ready server of the platform or of the app's organisation, in
// `region` unless that is empty.
const api::Server* placeForVolume(const Store& store, const AppEntry& app,
                                  const std::string& region);

// A pending volume, ready once the deployment run time has passed.
VolumeEntry& addVolume(Store& store, AppEntry& app, std::string name, int64_t bytes,
                       const api::Server& place, Clock::time_point now);

// Why `more` bytes of volumes do not fit the organisation's storage limit;
// nothing when they do.
std::optional<std::string> storageShortfall(const Store& store, const AppEntry& app, int64_t more);

}  // namespace quarn::devserver
