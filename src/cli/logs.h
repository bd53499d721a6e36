// quarn logs: an app's recent log entries and, with --follow, new ones as
// they arrive.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newLogsCmd(const Env& env);

}  // namespace quarn::cli
