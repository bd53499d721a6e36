// quarn status: one app at a glance, its release, latest deployment, alert
// and instances.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newStatusCmd(const Env& env);

}  // namespace quarn::cli
