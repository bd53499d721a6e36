// quarn volumes: list, create, extend and destroy the volumes of one app.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newVolumesCmd(const Env& env);

}  // namespace quarn::cli
