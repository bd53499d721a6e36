// quarn import: converts a fly.toml and writes quarn.toml beside it, plus
// one file per Fly process group that becomes an app of its own.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "appconfig/config.h"
#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newImportCmd(const Env& env);

// One file that the import writes.
struct ImportFile {
  std::string path;
  appconfig::Config cfg;
  std::string group;  // empty for quarn.toml itself
  std::string header;
};

// Build paths in quarn.toml are relative to quarn.toml; a Dockerfile that
// exists only relative to the current directory gets a context and a
// Dockerfile path that lead there. Returns the sentence that says so, or
// nothing when the config was left alone.
std::string fixBuildPaths(appconfig::Config& cfg, const std::string& flyDir);

// How to create and deploy the apps made from the other process groups.
void printSplitSteps(sys::Output& out, std::string_view mainApp,
                     const std::vector<ImportFile>& splits);

}  // namespace quarn::cli
