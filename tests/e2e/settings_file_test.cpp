// The settings file under a login that is killed at any moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "e2e/harness.h"
#include "e2e/test_server.h"

namespace quarn::e2e {
namespace {

using quarn::testing::readWhole;
using quarn::testing::TestServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// kill -9 anywhere in a login never leaves half a file, and whatever
// temporary file a killed write leaves holding its token is gone after the
// next write.
TEST(SettingsFileTest, LoginsKilledAtRandomMomentsLeaveNoCopyOfTheToken) {
  TestServer server;
  server.answerJSON("GET", "/v1/info", 200,
                    R"({"version":"1.4.0","caller":{"token_id":"tok_1","kind":"org"}})");
  Home home;
  const std::vector<std::string> login = {"auth", "login", "--api", server.url()};
  auto saved = [&](const std::string& token) {
    return "api_url = '" + server.url() + "'\ntoken = '" + token + "'\n";
  };

  Outcome whole = run(login, home.vars(), "tok-first\n");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const fs::path folder = fs::path(home.settingsFile()).parent_path();
  std::string before = readWhole(home.settingsFile());

  // The kills fall at random around the moment the file is replaced, found
  // by halving: later after a kill that came before the new file was in
  // place, earlier after one that came after.
  const long span = std::chrono::microseconds(whole.elapsed).count();
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> jitter(-span / 50, span / 50);
  long aim = span / 2;
  long step = span / 4;
  bool lastCameBefore = true;
  std::set<std::string> leftovers;
  for (int i = 0; i < 50; ++i) {
    std::string token = "tok-" + std::to_string(i);
    Process quarn(login, home.vars(), token + "\n");
    std::this_thread::sleep_for(std::chrono::microseconds(std::max(0L, aim + jitter(random))));
    quarn.kill();
    quarn.wait();

    std::string now = readWhole(home.settingsFile());
    ASSERT_TRUE(now == before || now == saved(token))
        << "seed " << seed << ", try " << i << ": " << now;
    const bool cameBefore = now == before;
    if (cameBefore != lastCameBefore) step = std::max(step / 2, span / 100);
    aim += cameBefore ? step : -step;
    lastCameBefore = cameBefore;
    before = now;
    for (const std::string& name : namesIn(folder)) {
      if (name != "config.toml") leftovers.insert(name);
    }
  }

  Outcome last = run(login, home.vars(), "tok-last\n");
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(readWhole(home.settingsFile()), saved("tok-last"));
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"config.toml"})
      << "seed " << seed << "; " << leftovers.size() << " leftovers seen after kills";
}

}  // namespace
}  // namespace quarn::e2e
