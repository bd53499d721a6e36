// What every new release passes before its deployment starts: the billing
// stop for a suspended organisation and the organisation's memory limit.
#pragma once

#include <expected>
#include <string>

#include "api/deployments.h"
#include "appconfig/config.h"
#include "router.h"

namespace quarn::devserver {

// Staged secrets count as deployed from here on.
std::expected<api::Deployment, Reply> newRelease(Call& call, AppEntry& app, std::string image,
                                                 appconfig::Config config);

// The 402 for an organisation whose new deploys are stopped.
std::optional<Reply> deploysStopped(const Call& call, const AppEntry& app);

}  // namespace quarn::devserver
