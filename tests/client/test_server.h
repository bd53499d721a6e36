// The shared test server (e2e/test_server.h) as the client's tests use it:
// unless a test says otherwise, every request gets 200 with the body {}.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/test_server.h"

namespace quarn::client::testing {

using quarn::testing::RecordedRequest;
using quarn::testing::StreamStep;

class TestServer : public quarn::testing::TestServer {
 public:
  TestServer() { answerUnmatched(200, "{}", {{"Content-Type", "application/json"}}); }

  // The last request; fails the test when there was none.
  RecordedRequest last() const {
    auto all = requests();
    EXPECT_FALSE(all.empty()) << "the server got no request";
    return all.empty() ? RecordedRequest{} : all.back();
  }
};

// The path of a request as the client sent it: escaped, without the query.
inline std::string sentPath(const RecordedRequest& r) {
  return r.target.substr(0, r.target.find('?'));
}

}  // namespace quarn::client::testing
