// The guard of destructive commands: the user types the name of what is
// about to go, on an interactive terminal only.
#pragma once

#include <string_view>

#include "base/error.h"
#include "cli/env.h"
#include "sys/context.h"

namespace quarn::cli {

// Fails with `refusal` when standard input is not a terminal, without
// reading it. Otherwise writes `prompt` to standard error, reads one line and
// succeeds only when that line, trimmed of white space, is `expected`.
Status confirmByName(const Env& env, sys::Context& ctx, std::string_view expected,
                     std::string_view refusal, std::string_view prompt);

}  // namespace quarn::cli
