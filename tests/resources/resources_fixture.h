// In-process runs of volumes, metrics and certs against a local test server,
// from inside an empty folder, so that no quarn.toml is found unless a test
// writes one.
#pragma once

#include <filesystem>

#include "appcmds/appcmds_fixture.h"

namespace quarn::testing {

class ResourcesTest : public AppCmdsTest {
 protected:
  void SetUp() override {
    AppCmdsTest::SetUp();
    before_ = std::filesystem::current_path();
    std::filesystem::current_path(fx.dir.path());
  }
  void TearDown() override {
    std::filesystem::current_path(before_);
    AppCmdsTest::TearDown();
  }

  size_t requestsWith(const std::string& method) const {
    size_t n = 0;
    for (const auto& r : server.requests())
      n += r.method == method ? 1 : 0;
    return n;
  }

 private:
  std::filesystem::path before_;
};

struct UsageCase {
  std::vector<std::string> args;
  std::string err;
};

}  // namespace quarn::testing
