// In-process runs of apps, status and logs against a local test server, in a
// fixed local time zone two hours east of UTC so that local and UTC times
// differ visibly.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_fixture.h"
#include "e2e/test_server.h"
#include "sys/context.h"
#include "sys/set_env.h"
#include "sys/streams.h"

namespace quarn::testing {

class AppCmdsTest : public ::testing::Test {
 protected:
  CliFixture fx;
  TestServer server;

  void SetUp() override {
    fx.vars["QUARN_API_URL"] = server.url();
    fx.vars["QUARN_TOKEN"] = "tok-123";
    const char* tz = std::getenv("TZ");
    savedZone_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    quarn::testing::setEnv("TZ", "XST-2");
  }
  void TearDown() override {
    if (savedZone_) {
      quarn::testing::setEnv("TZ", savedZone_->c_str());
    } else {
      quarn::testing::unsetEnv("TZ");
    }
  }

  CliResult run(const std::vector<std::string>& args, const std::string& input = "") {
    sys::Context ctx;
    return run(ctx, args, input);
  }

  // Under a context the test controls, and with the HTTP transport `http`
  // when one is given.
  CliResult run(sys::Context& ctx, const std::vector<std::string>& args,
                const std::string& input = "", std::shared_ptr<sys::HttpTransport> http = nullptr) {
    sys::StringInput in(input);
    out.clear();
    err.clear();
    cli::Env e = fx.env(in, out, err);
    e.HTTPClient = std::move(http);
    int status = cli::Run(ctx, e, args);
    sys::Context afterwards;  // `ctx` may be cancelled by now
    unread = in.readAll(afterwards).value_or("");
    return {status, out.str(), err.str()};
  }

  // The streams of the current run, readable while it runs on this thread.
  sys::StringOutput out, err;
  // What the last run left of its standard input.
  std::string unread;

 private:
  std::optional<std::string> savedZone_;
};

}  // namespace quarn::testing
