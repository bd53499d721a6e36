// In-process runs of the administration commands (orgs, notify, tokens,
// servers) against a local test server.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "appcmds/appcmds_fixture.h"

namespace quarn::testing {

class AdminTest : public AppCmdsTest {
 protected:
  // The one request the last run made; fails the test when it made another
  // number.
  RecordedRequest onlyRequest() const {
    auto reqs = server.requests();
    EXPECT_EQ(reqs.size(), 1u);
    return reqs.empty() ? RecordedRequest{} : reqs[0];
  }

  static nlohmann::json body(const RecordedRequest& r) {
    return nlohmann::json::parse(r.body, nullptr, false);
  }
};

struct UsageCase {
  std::vector<std::string> args;
  std::string err;
};

}  // namespace quarn::testing
