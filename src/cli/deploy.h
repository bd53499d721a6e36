// quarn deploy: config, overrides, validation, image, deployment, following.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newDeployCmd(const Env& env);

}  // namespace quarn::cli
