// Making the image that quarn deploy deploys when it is not given one: the
// registry from the API, a tag from git, then docker login, build and push.
#pragma once

#include <string>

#include "appconfig/config.h"
#include "base/error.h"
#include "cli/env.h"
#include "client/client.h"
#include "sys/context.h"

namespace quarn::cli {

struct ImageBuild {
  const appconfig::Config& config;
  // The directory of the config file ("." for a file in the current one).
  std::string configDir;
  // From --build-arg; replaces entries of [build.args] with the same name.
  appconfig::StringMap flagArgs;
  std::string token;
};

// Returns the pushed image reference <registry>/<app>:<tag>.
Result<std::string> buildAndPushImage(const Env& env, sys::Context& ctx, const client::Client& api,
                                      const ImageBuild& build);

// The short commit when the tree in `dir` is clean, else the UTC time stamp.
std::string imageTag(const Env& env, sys::Context& ctx, const std::string& dir);

}  // namespace quarn::cli
