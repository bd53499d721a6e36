// The commands that list an app's releases or make new ones from the live
// release: releases, rollback, restart and scale.
#pragma once

#include <memory>

#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newReleasesCmd(const Env& env);
std::unique_ptr<cmdline::Command> newRollbackCmd(const Env& env);
std::unique_ptr<cmdline::Command> newRestartCmd(const Env& env);
std::unique_ptr<cmdline::Command> newScaleCmd(const Env& env);

}  // namespace quarn::cli
