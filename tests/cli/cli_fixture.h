// Runs command lines in-process: string streams, a chosen environment, a
// settings file in a temporary folder, and a fixed clock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/env.h"
#include "e2e/temp_dir.h"
#include "sys/context.h"
#include "sys/streams.h"

namespace quarn::testing {

// Standard input whose device is gone: every read fails.
class FailingInput final : public sys::Input {
 public:
  Result<std::string> readLine(sys::Context&) override { return failure(); }
  Result<std::string> readAll(sys::Context&) override { return failure(); }

 private:
  static Result<std::string> failure() { return fail(Error::plain("read: input error")); }
};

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
  cli::Env env(sys::Input& in, sys::Output& out, sys::Output& err) const {
    cli::Env e;
    e.Stdin = &in;
    e.Stdout = &out;
    e.Stderr = &err;
    e.Getenv = [this](std::string_view name) {
      auto it = vars.find(std::string(name));
      return it == vars.end() ? std::string() : it->second;
    };
    e.SettingsPath = settingsPath();
    e.IsTerminal = [this](sys::Input&) { return terminal; };
    e.Now = [] { return Time::fromUnixNanos(1'800'000'000'000'000'000); };
    return e;
  }

  CliResult run(const std::vector<std::string>& args, const std::string& input = "") const {
    sys::StringInput in(input);
    sys::Context ctx;
    return run(ctx, in, args);
  }

  // Under a context the test controls, reading `in`.
  CliResult run(sys::Context& ctx, sys::Input& in, const std::vector<std::string>& args) const {
    sys::StringOutput out, err;
    cli::Env e = env(in, out, err);
    int status = cli::Run(ctx, e, args);
    return {status, out.str(), err.str()};
  }
};

}  // namespace quarn::testing
