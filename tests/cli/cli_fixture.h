// Runs command lines in-process: string streams, a chosen environment, a
// settings file in a temporary folder, and a fixed clock.
#pragma once

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/env.h"
#include "e2e/temp_dir.h"
#include "sys/context.h"

namespace quarn::testing {

// Standard input that hands out `text`, then fails as a broken device would.
class FailingInput : public std::istream {
 public:
  explicit FailingInput(std::string text) : std::istream(nullptr), buffer_(std::move(text)) {
    rdbuf(&buffer_);
  }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::string text) : text_(std::move(text)) {}

   protected:
    int_type underflow() override {
      if (given_ || text_.empty()) throw std::runtime_error("device gone");
      given_ = true;
      setg(text_.data(), text_.data(), text_.data() + text_.size());
      return traits_type::to_int_type(text_[0]);
    }

   private:
    std::string text_;
    bool given_ = false;
  };
  Buffer buffer_;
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
    sys::Context ctx;
    return run(ctx, in, args);
  }

  // Under a context the test controls, reading `in`.
  CliResult run(sys::Context& ctx, std::istream& in, const std::vector<std::string>& args) const {
    std::ostringstream out, err;
    cli::Env e = env(in, out, err);
    int status = cli::Run(ctx, e, args);
    return {status, out.str(), err.str()};
  }
};

}  // namespace quarn::testing
