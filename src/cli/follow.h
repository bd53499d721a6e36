// Following a deployment until it succeeds or fails. Following only watches:
// no way out of it cancels the deployment.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "api/deployments.h"
#include "base/error.h"
#include "cli/appflags.h"
#include "cli/env.h"
#include "client/client.h"
#include "sys/context.h"

namespace quarn::cli {

using FetchDeployment =
    std::function<Result<api::Deployment>(sys::Context& ctx, const std::string& id)>;

// Prints each event once, in order, and polls `fetch` every poll interval
// until the deployment is over. Ctrl-C and five failed polls in a row end the
// wait with a hint on how to look at the deployment later.
Status waitForDeployment(const Env& env, sys::Context& ctx, std::string_view app,
                         api::Deployment first, const FetchDeployment& fetch);

// The start line, then --detach's hint or the wait and the live line.
Status follow(const Env& env, sys::Context& ctx, const client::Client& api, const AppFlags& flags,
              std::string_view app, std::string_view startText, const api::Deployment& deployment);

}  // namespace quarn::cli
