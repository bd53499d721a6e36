// In-process runs of the deploy family against a local test server, with a
// recording stand-in for child processes.
#pragma once

#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_fixture.h"
#include "e2e/test_server.h"
#include "sys/streams.h"

namespace quarn::testing {

// One child process as it was requested. stdinText is empty when no input was passed, and also
// when reading it failed.
struct ExecCall {
  std::string dir;
  std::string program;
  std::vector<std::string> args;
  std::string stdinText;
};

// Answers child processes from a table keyed by "program first-arg".
struct FakeExec {
  // The default reply is success without output, which is also what a call missing from the table
  // gets.
  struct Reply {
    bool ok = true;
    std::string out;
  };
  // Only the first argument is part of the key: program "tool" with {"build", "-q"} looks up "tool
  // build", and with no arguments just "tool".
  std::map<std::string, Reply> replies;
  std::vector<ExecCall> calls;

  // The returned function points back to this object, which must outlive every use of it.
  sys::ExecFunc fn() {
    return [this](sys::Context& ctx, const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args, sys::Input* in, sys::Output* out,
                  sys::Output*) -> Status {
      ExecCall call{dir, program, args, ""};
      if (in) call.stdinText = in->readAll(ctx).value_or("");
      // Recorded before the reply is chosen, so calls that fail are listed too, in order.
      calls.push_back(call);
      std::string key = program + (args.empty() ? "" : " " + args[0]);
      auto it = replies.find(key);
      Reply reply = it == replies.end() ? Reply{} : it->second;
      // Output is written before the failure is returned, so a reply can both print and fail.
      if (out) *out << reply.out;
      if (!reply.ok) return fail(Error::plain("exit status 1"));
      return {};
    };
  }
};

class DeployFixture : public CliFixture {
 public:
  // Constructed before the constructor body runs, so its URL is already known there.
  TestServer server;
  FakeExec exec;

  DeployFixture() {
    vars["QUARN_API_URL"] = server.url();
    vars["QUARN_TOKEN"] = "tok-123";
  }

  // The input lives in this frame, which is enough because the run ends before the call returns.
  CliResult run(const std::vector<std::string>& args, const std::string& input = "") {
    sys::StringInput in(input);
    sys::Context ctx;
    return run(ctx, in, args);
  }

  // Under a context the test controls, reading `in`.
  CliResult run(sys::Context& ctx, sys::Input& in, const std::vector<std::string>& args) {
    // Output starts empty for each run, whereas exec is a member, so its calls add up over several
    // runs in one test.
    sys::StringOutput out, err;
    cli::Env e = env(in, out, err);
    e.Exec = exec.fn();
    // Keeps the pauses between polls to a millisecond, so tests that wait for a state stay quick.
    e.PollInterval = std::chrono::milliseconds(1);
    int status = cli::Run(ctx, e, args);
    return {status, out.str(), err.str()};
  }

  // A deployment answer in JSON.
  static std::string deploymentJSON(const std::string& state, int release = 3,
                                    const std::string& message = "") {
    // State and message are inserted as they are, so they must already be valid inside a JSON
    // string: a double quote would have to arrive escaped.
    return "{\"id\":\"d-9\",\"app\":\"web\",\"release\":" + std::to_string(release) +
           ",\"strategy\":\"start-first\",\"state\":\"" + state + "\",\"message\":\"" + message +
           "\",\"events\":[{\"time\":\"2026-12-15T14:03:09Z\",\"message\":\"pulling\"}]," +
           "\"created_at\":\"2026-12-15T14:03:08Z\",\"updated_at\":\"2026-12-15T14:03:09Z\"}";
  }
};

}  // namespace quarn::testing
