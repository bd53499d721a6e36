// In-process runs of quarn billing against a local test server, with a poll
// interval, clock and HTTP transport that each test may replace, in a local
// time zone two hours east of UTC so that UTC times differ from local ones.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_fixture.h"
#include "e2e/test_server.h"
#include "sys/context.h"
#include "sys/http.h"
#include "sys/set_env.h"
#include "sys/streams.h"

namespace quarn::testing {

// An organisation answer; an empty storage limit leaves the storage members
// out, as an installation without volume limits sends it.
inline std::string orgJSON(const std::string& state, bool storageLimit = true) {
  std::string json =
      R"({"id":"o1","slug":"acme","name":"Acme","created_at":"2026-01-02T03:04:05Z",)"
      R"("max_apps":10,"max_memory":"8gb","billing_state":")" +
      state +
      R"(","app_limit":3,"memory_limit":"1gb","apps":2,)"
      R"("reserved_memory":"512mb")";
  if (storageLimit) {
    json += R"(,"max_storage":"20gb","storage_limit":"5gb","reserved_storage":"1gb")";
  }
  return json + "}";
}

class BillingTest : public ::testing::Test {
 protected:
  CliFixture fx;
  TestServer server;
  std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(1);
  // Empty: the fixture's fixed clock.
  std::function<Time()> clock;
  // Empty: the default transport.
  std::shared_ptr<sys::HttpTransport> http;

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

  CliResult run(const std::vector<std::string>& args) {
    sys::Context ctx;
    return run(ctx, args);
  }

  CliResult run(sys::Context& ctx, const std::vector<std::string>& args) {
    sys::StringInput in;
    sys::StringOutput out, err;
    cli::Env e = fx.env(in, out, err);
    e.PollInterval = pollInterval;
    if (clock) e.Now = clock;
    e.HTTPClient = http;
    int status = cli::Run(ctx, e, args);
    return {status, out.str(), err.str()};
  }

  // "GET /v1/orgs/acme" for each request, in the order they arrived.
  std::vector<std::string> requestLines() const {
    std::vector<std::string> lines;
    for (const auto& r : server.requests())
      lines.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
    return lines;
  }

 private:
  std::optional<std::string> savedZone_;
};

}  // namespace quarn::testing
