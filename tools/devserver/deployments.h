// How releases come about and go live: each new release starts a deployment
// that moves through its events over the configured run time and then
// succeeds, or fails when the image reference contains the word "fail".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/apps.h"
#include "api/deployments.h"
#include "appconfig/config.h"
#include "state.h"

namespace quarn::devserver {

// Adds a release of `image` with `config` as the next version and starts its
// deployment; a deployment of the app that is still running is replaced.
// Returns the new deployment as far as it has got at `now`.
api::Deployment deployRelease(Store& store, AppEntry& app, std::string image,
                              appconfig::Config config, std::string createdBy,
                              Clock::time_point now);

// Brings the app's running deployments up to `now`: due events are added in
// order, and a deployment whose last event is due ends.
void advanceDeployments(AppEntry& app, Clock::time_point now);

// The instances of the live release, placed on the platform's ready servers.
// A live image whose reference holds the word "crash" keeps restarting.
std::vector<api::Instance> instancesOf(const Store& store, const AppEntry& app);

// The alert of an app whose live release keeps crashing; the sending fails
// when the organisation's webhook holds the word "fail".
std::optional<api::Alert> alertOf(const Store& store, const AppEntry& app);

// Memory in bytes of each instance of a release; 256mb when the config
// names none.
int64_t instanceMemory(const appconfig::Config& config);

}  // namespace quarn::devserver
