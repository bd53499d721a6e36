// quarn servers: the fleet as an operator sees it.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newServersCmd(const Env& env);

}  // namespace quarn::cli
