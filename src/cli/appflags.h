// Which app a command acts on: -a/--app, else the app key of quarn.toml (or
// the file --config names). Also the --detach flag of commands that start a
// deployment.
#pragma once

#include <string>
#include <utility>

#include "base/error.h"
#include "cli/env.h"
#include "client/client.h"
#include "cmdline/command.h"

namespace quarn::cli {

struct AppFlags {
  std::string app;
  std::string config;
  bool detach = false;

  // Registers -a/--app and --config on the command's own flags.
  void add(cmdline::Command& cmd);
  void addDetach(cmdline::Command& cmd);

  // The app name: --app, else the top-level app key of the config file,
  // read leniently (other keys and tables are not looked at).
  Result<std::string> resolve(const cmdline::Command& cmd) const;
};

// The app is resolved before the settings are read, so a call without an
// app reports the missing app rather than missing settings.
Result<std::pair<std::string, client::Client>> appClient(const Env& env,
                                                         const cmdline::Command& cmd,
                                                         const AppFlags& flags);

}  // namespace quarn::cli
