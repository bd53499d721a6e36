// quarn apps: create, list and destroy apps by name.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newAppsCmd(const Env& env);

}  // namespace quarn::cli
