// quarn certs: certificates for the custom hostnames of one app.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newCertsCmd(const Env& env);

}  // namespace quarn::cli
