/*
 * Checks the JSON form of the app config in both directions: exact text when encoding, field
 * values and exact error texts when decoding. A filled-in config serves the tests of complete
 * output and of the round trip, and a small helper turns text back into a config without applying
 * defaults.
 */
#include "appconfig/config_json.h"

#include <gtest/gtest.h>

#include "appconfig/defaults.h"
#include "json/codec.h"

namespace quarn::appconfig {
namespace {

constexpr int64_t MB = Size::kMB;
constexpr int64_t S = Duration::kSecond;

// Map keys are inserted out of order on purpose, to show that encoding sorts them. SetDefaults()
// comes last because it fills what is still unset: the mount's size, left empty here, is written
// as "1gb".
Config full() {
  Config c;
  c.app = "web";
  c.org = "acme";
  c.build.emplace().args = {{"Z", "1"}, {"A", "2"}};
  c.command = {"run", "<fast>"};
  c.env = {{"b", "x"}, {"B", "y"}};
  c.http.emplace().port = 80;
  c.http->domains = {"a.example.com"};
  c.http->check.emplace().path = "/up";
  c.mounts.push_back(Mount{.source = "data", .destination = "/data", .initialSize = {}});
  SetDefaults(c);
  return c;
}

// Text that is not JSON makes the parser throw, so only errors about the content come back as a
// result.
Result<Config> decode(std::string_view text) {
  auto j = nlohmann::json::parse(text);
  Config c;
  if (Status st = decodeJSON(j, c); !st) return fail(st.error());
  return c;
}

TEST(ConfigJSON, WritesMembersInRecordOrder) {
  EXPECT_EQ(json::encode(full()),
            R"({"app":"web","org":"acme","build":{"args":{"A":"2","Z":"1"}},)"
            R"("command":["run","\u003cfast\u003e"],"env":{"B":"y","b":"x"},)"
            R"("http":{"port":80,"force_https":false,"domains":["a.example.com"],)"
            R"("check":{"path":"/up","interval":"15s","timeout":"5s","grace_period":"10s"}},)"
            R"("mounts":[{"source":"data","destination":"/data","initial_size":"1gb"}],)"
            R"("scale":{"count":1,"memory":"256mb"},)"
            R"("deploy":{"strategy":"stop-first","wait_timeout":"5m0s"},)"
            R"("stop":{"signal":"SIGTERM","timeout":"10s"},"compat":{"fly":false}})");
}

// An empty org, list or map is left out, but zero numbers, false and the fixed sections stay. An
// optional section that is present but empty is still written, as with "build":{}.
TEST(ConfigJSON, LeavesOutWhatIsEmptyOrAbsent) {
  EXPECT_EQ(json::encode(Config{}),
            R"({"app":"","scale":{"count":0,"memory":"0b"},)"
            R"("deploy":{"strategy":"","wait_timeout":"0s"},)"
            R"("stop":{"signal":"","timeout":"0s"},"compat":{"fly":false}})");
  Config c;
  c.build.emplace();
  c.http.emplace();
  std::string text = json::encode(c);
  EXPECT_NE(text.find(R"("build":{},)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("http":{"port":0,"force_https":false},)"), std::string::npos) << text;
}

// 1536 MB is not a whole number of gb, so a size rounded to that unit would fail the comparison.
TEST(ConfigJSON, ReadsBackWhatItWrites) {
  Config c = full();
  c.http->check->interval = Duration{1500};
  c.scale.memory = Size{1536 * MB};
  Result<Config> back = decode(json::encode(c));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, c);
}

// Member names match without regard to case. A size string without a unit counts in MB, "1m30s" is
// 90 seconds, and null leaves the field as it was.
TEST(ConfigJSON, ReadsWithoutDefaultsAndIgnoresUnknownMembers) {
  Result<Config> c = decode(R"({"App":"web","extra":{"x":1},"scale":{"memory":"512"},
                               "stop":{"timeout":"1m30s","signal":null},"http":{"Port":8080}})");
  ASSERT_TRUE(c.has_value()) << c.error().text();
  EXPECT_EQ(c->app, "web");
  EXPECT_EQ(c->scale.count, 0);
  EXPECT_EQ(c->scale.memory, Size{512 * MB});
  EXPECT_EQ(c->stop.timeout, Duration{90 * S});
  EXPECT_EQ(c->stop.signal, "");
  EXPECT_EQ(c->deploy.strategy, "");
  ASSERT_TRUE(c->http.has_value());
  EXPECT_EQ(c->http->port, 8080);
  EXPECT_FALSE(c->http->check.has_value());
  EXPECT_FALSE(c->build.has_value());
}

// The number 512 is refused although the string "512" is a valid size, and a duration, unlike a
// size, needs its unit. Messages name the innermost member, not the path to it.
TEST(ConfigJSON, RefusesBadSizesAndDurations) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"scale":{"memory":"12x"}})",
       R"(json: field "memory": "12x" is not a size like 256mb or 1gb)"},
      {R"({"scale":{"memory":512}})",
       R"(json: cannot unmarshal number into field "memory" of type size)"},
      {R"({"deploy":{"wait_timeout":"-1s"}})",
       R"(json: field "wait_timeout": duration "-1s" must not be negative)"},
      {R"({"http":{"check":{"interval":"5"}}})",
       R"(json: field "interval": "5" is not a duration like 30s or 5m)"},
      {R"({"mounts":[{"initial_size":true}]})",
       R"(json: cannot unmarshal boolean into field "initial_size" of type size)"},
  };
  for (const auto& c : cases) {
    Result<Config> got = decode(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().text(), c.error);
  }
}

}  // namespace
}  // namespace quarn::appconfig
