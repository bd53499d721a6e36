// quarn orgs: create and list organisations, change their limits, and the
// notify subcommand for their alert channels.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newOrgsCmd(const Env& env);

}  // namespace quarn::cli
