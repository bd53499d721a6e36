// quarn orgs notify: where an organisation's app alerts go, and a test alert
// to each channel.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newNotifyCmd(const Env& env);

}  // namespace quarn::cli
