// Runs command lines in-process: string streams, a chosen environment, a
// settings file in a temporary folder, and a fixed clock.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/env.h"
#include "e2e/temp_dir.h"
#include "sys/context.h"

namespace quarn::testing {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CliFixture {
 public:
  TempDir dir;
  std::map<std::string, std::string> vars;
  bool terminal = false;

  std::string settingsPath() const { return dir.file("quarn/config.toml"); }

  // An Env whose streams are the given ones.
  cli::Env env(std::istream& in, std::ostream& out, std::ostream& err) const {
    cli::Env e;
    e.Stdin = &in;
    e.Stdout = &out;
    e.Stderr = &err;
    e.Getenv = [this](std::string_view name) {
      auto it = vars.find(std::string(name));
      return it == vars.end() ? std::string() : it->second;
    };
    e.SettingsPath = settingsPath();
    e.IsTerminal = [this](std::istream&) { return terminal; };
    e.Now = [] { return Time::fromUnixNanos(1'800'000'000'000'000'000); };
    return e;
  }

  CliResult run(const std::vector<std::string>& args, const std::string& input = "") const {
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::Env e = env(in, out, err);
    sys::Context ctx;
    int status = cli::Run(ctx, e, args);
    return {status, out.str(), err.str()};
  }
};

}  // namespace quarn::testing
