// quarn auth: login, whoami and logout; and the organisation that commands
// taking --org act on.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "cli/env.h"
#include "client/client.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newAuthCmd(const Env& env);

// The --org value when given, else the organisation of the token in use.
Result<std::string> orgOrCaller(const cmdline::Command& cmd, const client::Client& c,
                                const std::string& org);

}  // namespace quarn::cli
