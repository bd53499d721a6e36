// quarn tokens: create, list and revoke API tokens.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newTokensCmd(const Env& env);

}  // namespace quarn::cli
