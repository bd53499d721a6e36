// quarn secrets: set, list and unset an app's secrets. Values travel only in
// the request body; no output or message ever repeats one.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newSecretsCmd(const Env& env);

}  // namespace quarn::cli
