/*
 * Checks that validation reports each broken rule with its exact text and accepts the values just
 * inside a bound. The table tests copy a good base config, let a case change it, and compare the
 * text that Validate returns with the wanted one, where an empty text means no problem. A further
 * test breaks many rules at once to pin down the order of the reports. The last ones call the
 * matchers and the volume size check directly, without a config.
 */
#include "appconfig/validate.h"

#include <gtest/gtest.h>

#include <functional>

#include "appconfig/decode.h"
#include "appconfig/defaults.h"

namespace quarn::appconfig {
namespace {

// These are 64-bit because 500 * GB is more than 32 bits can hold. GB is 1073741824 bytes, as the
// volume size test shows by printing GB - 1.
constexpr int64_t MB = Size::kMB;
constexpr int64_t GB = Size::kGB;

// A config that breaks no rule; each case changes one thing.
Config valid() {
  Config c;
  c.app = "web";
  c.http = HTTP{.port = 8080, .forceHttps = false, .domains = {"example.com"}, .check = Check{}};
  c.http->check->path = "/health";
  // The scale, deploy and stop sections are not set above, so their values come from the types'
  // own defaults and from this call. They have to pass Validate too, or every case built on this
  // config would report extra problems.
  SetDefaults(c);
  return c;
}

// SetDefaults has already run inside valid(), so the mount is spelled out in full. The strategy is
// set as well because start-first is refused for a config with a mount. One GB is the smallest
// volume allowed.
Config withMount() {
  Config c = valid();
  c.mounts = {Mount{.source = "data", .destination = "/data", .initialSize = Size{GB}}};
  c.deploy.strategy = "stop-first";
  return c;
}

// Turns success into an empty text, so one comparison covers valid and invalid configs. Several
// problems arrive as one text, a line each, without a line end after the last.
std::string problems(const Config& c) {
  Status st = Validate(c);
  return st ? "" : st.error().text();
}

struct Case {
  std::string_view name;
  std::function<void(Config&)> change;
  std::string want;  // empty: the config stays valid
};

void runCases(const Config& base, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the changes from adding up, so cases can be added or moved
    // without touching the others.
    Config cfg = base;
    c.change(cfg);
    EXPECT_EQ(problems(cfg), c.want) << c.name;
  }
}

// If a base config broke a rule, its message would turn up in all the cases built on it. This test
// shows that cause by itself.
TEST(Validate, AcceptsTheBaseConfigs) {
  EXPECT_EQ(problems(valid()), "");
  EXPECT_EQ(problems(withMount()), "");
}

TEST(Validate, AppAndOrg) {
  // 63 is one first character, up to 61 inner ones and one last. The lambdas may hold this string
  // by reference because runCases calls them before the test returns.
  const std::string longest(63, 'a');
  runCases(
      valid(),
      {
          {"missing app", [](Config& c) { c.app.clear(); },
           "app is missing: add app = \"name\" to the config, or pass --app to quarn deploy"},
          {"63 characters", [&](Config& c) { c.app = longest; }, ""},
          {"64 characters", [&](Config& c) { c.app = longest + "a"; },
           "app \"" + longest +
               "a\" must be lowercase letters, digits and hyphens, at most 63 characters"},
          {"one letter", [](Config& c) { c.app = "a"; }, ""},
          {"inner hyphens", [](Config& c) { c.app = "my-web-2"; }, ""},
          {"leading hyphen", [](Config& c) { c.app = "-web"; },
           "app \"-web\" must be lowercase letters, digits and hyphens, at most 63 characters"},
          {"trailing hyphen", [](Config& c) { c.app = "web-"; },
           "app \"web-\" must be lowercase letters, digits and hyphens, at most 63 characters"},
          {"capital", [](Config& c) { c.app = "Web"; },
           "app \"Web\" must be lowercase letters, digits and hyphens, at most 63 characters"},
          {"line end after the name", [](Config& c) { c.app = "web\n"; },
           "app \"web\\n\" must be lowercase letters, digits and hyphens, at most 63 characters"},
          {"org", [](Config& c) { c.org = "acme-co"; }, ""},
          {"bad org", [](Config& c) { c.org = "Acme_Co"; },
           "org \"Acme_Co\" must be lowercase letters, digits and hyphens"},
      });
}

TEST(Validate, EnvNames) {
  runCases(
      valid(),
      {
          {"underscore first",
           [](Config& c) {
             c.env = {{"_X1", "v"}};
           },
           ""},
          {"values are not checked",
           [](Config& c) {
             // The blank after \x01 matters: a hex escape takes in as many hex digits as follow,
             // so without it the a of anything would become part of the escape.
             c.env = {{"A", "\n\x01 anything"}};
           },
           ""},
          {"digit first",
           [](Config& c) {
             c.env = {{"1X", ""}};
           },
           "env name \"1X\" must be letters, digits and underscores, not starting with a digit"},
          {"hyphen",
           [](Config& c) {
             c.env = {{"MY-VAR", ""}};
           },
           "env name \"MY-VAR\" must be letters, digits and underscores, not starting with a "
           "digit"},
          {"empty",
           [](Config& c) {
             c.env = {{"", ""}};
           },
           "env name \"\" must be letters, digits and underscores, not starting with a digit"},
      });
}

TEST(Validate, HTTP) {
  const std::string label63(63, 'a');
  std::string long254;
  // Each round adds 49 letters and a dot, so five rounds reach 250 bytes, and comm brings the
  // total to 254.
  while (long254.size() < 250)
    long254 += label63.substr(0, 49) + ".";
  long254 += "comm";  // 254 bytes, each label fine
  ASSERT_EQ(long254.size(), 254u);
  // Cutting the last byte turns comm into com. Both endings are well-formed, so length alone
  // decides between the two names.
  const std::string long253 = long254.substr(0, 253);

  runCases(valid(),
           {
               {"port 0", [](Config& c) { c.http->port = 0; },
                "http.port 0 must be between 1 and 65535"},
               {"port 1", [](Config& c) { c.http->port = 1; }, ""},
               {"port 65535", [](Config& c) { c.http->port = 65535; }, ""},
               {"port 65536", [](Config& c) { c.http->port = 65536; },
                "http.port 65536 must be between 1 and 65535"},
               {"negative port", [](Config& c) { c.http->port = -1; },
                "http.port -1 must be between 1 and 65535"},
               {"wildcard",
                [](Config& c) {
                  c.http->domains = {"*.example.com", "a-b.c.io"};
                },
                ""},
               {"253 bytes", [&](Config& c) { c.http->domains = {long253}; }, ""},
               {"254 bytes", [&](Config& c) { c.http->domains = {long254}; },
                "http.domains entry \"" + long254 + "\" is not a lowercase hostname"},
               {"each bad domain in order",
                [](Config& c) {
                  // ok.com is fine and must leave no line of its own. The others fail for a
                  // capital, for having no dot, for a last label of one letter, and for a wildcard
                  // with only one label after it.
                  c.http->domains = {"Example.com", "ok.com", "localhost", "a.b.c", "*.com"};
                },
                "http.domains entry \"Example.com\" is not a lowercase hostname\n"
                "http.domains entry \"localhost\" is not a lowercase hostname\n"
                "http.domains entry \"a.b.c\" is not a lowercase hostname\n"
                "http.domains entry \"*.com\" is not a lowercase hostname"},
               {"empty path", [](Config& c) { c.http->check->path = ""; },
                "http.check.path \"\" must start with /"},
               {"relative path", [](Config& c) { c.http->check->path = "health"; },
                "http.check.path \"health\" must start with /"},
               {"no check, no path rule", [](Config& c) { c.http->check.reset(); }, ""},
               {"no http, no port rule", [](Config& c) { c.http.reset(); }, ""},
           });
}

// Both ends of the count range and the 64mb and 24h limits are themselves allowed. The messages
// print a size or duration in its own notation rather than as a bare number: 63 * MB shows as
// 63mb, 512 bytes as 512b, and 24 hours and a second as 24h0m1s.
TEST(Validate, ScaleDeployAndStop) {
  runCases(
      valid(),
      {
          {"count 0", [](Config& c) { c.scale.count = 0; }, ""},
          {"count 100", [](Config& c) { c.scale.count = 100; }, ""},
          {"count -1", [](Config& c) { c.scale.count = -1; },
           "scale.count -1 must be between 0 and 100"},
          {"count 101", [](Config& c) { c.scale.count = 101; },
           "scale.count 101 must be between 0 and 100"},
          {"64mb", [](Config& c) { c.scale.memory = Size{64 * MB}; }, ""},
          {"63mb", [](Config& c) { c.scale.memory = Size{63 * MB}; },
           "scale.memory 63mb must be at least 64mb"},
          {"512 bytes", [](Config& c) { c.scale.memory = Size{512}; },
           "scale.memory 512b must be at least 64mb"},
          {"strategies", [](Config& c) { c.deploy.strategy = "immediate"; }, ""},
          {"unknown strategy", [](Config& c) { c.deploy.strategy = "rolling"; },
           "deploy.strategy \"rolling\" must be start-first, stop-first or immediate"},
          {"strategy case", [](Config& c) { c.deploy.strategy = "Stop-First"; },
           "deploy.strategy \"Stop-First\" must be start-first, stop-first or immediate"},
          {"every signal", [](Config& c) { c.stop.signal = "SIGKILL"; }, ""},
          {"bare signal", [](Config& c) { c.stop.signal = "TERM"; },
           "stop.signal \"TERM\" must be one of SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1, "
           "SIGUSR2, "
           "SIGKILL"},
          {"24h", [](Config& c) { c.stop.timeout = Duration{24 * Duration::kHour}; }, ""},
          {"24h and a second",
           [](Config& c) { c.stop.timeout = Duration{24 * Duration::kHour + Duration::kSecond}; },
           "stop.timeout 24h0m1s must be at most 24h"},
      });
}

TEST(Validate, Mounts) {
  const std::string pathMessage =
      " must be an absolute path such as /data, not / and without a trailing slash";
  // Counts 2 and 3 lie within 0 to 100, so only the mount rule speaks. An unknown strategy such as
  // rolling gets two lines, one for the name and one for its use with a mount.
  std::vector<Case> cases = {
      {"count 1", [](Config& c) { c.scale.count = 1; }, ""},
      {"count 2", [](Config& c) { c.scale.count = 2; },
       "scale.count 2 is too many for an app with [[mounts]]: one volume is mounted by one "
       "instance, so set it to 1"},
      {"count 3", [](Config& c) { c.scale.count = 3; },
       "scale.count 3 is too many for an app with [[mounts]]: one volume is mounted by one "
       "instance, so set it to 1"},
      {"start-first", [](Config& c) { c.deploy.strategy = "start-first"; },
       "deploy.strategy \"start-first\" cannot be used with [[mounts]]: two instances must never "
       "write one volume, so use stop-first"},
      {"rolling breaks two rules", [](Config& c) { c.deploy.strategy = "rolling"; },
       "deploy.strategy \"rolling\" must be start-first, stop-first or immediate\n"
       "deploy.strategy \"rolling\" cannot be used with [[mounts]]: two instances must never "
       "write one volume, so use stop-first"},
      {"30 character source", [](Config& c) { c.mounts[0].source = std::string(30, 'a'); }, ""},
      {"31 character source", [](Config& c) { c.mounts[0].source = std::string(31, 'a'); },
       "mounts.source \"" + std::string(31, 'a') +
           "\" must be at most 30 lowercase letters, digits and underscores"},
      {"underscore first", [](Config& c) { c.mounts[0].source = "_data"; },
       "mounts.source \"_data\" must be at most 30 lowercase letters, digits and underscores"},
      {"hyphen", [](Config& c) { c.mounts[0].source = "my-data"; },
       "mounts.source \"my-data\" must be at most 30 lowercase letters, digits and underscores"},
      {"500gb", [](Config& c) { c.mounts[0].initialSize = Size{500 * GB}; }, ""},
      {"501gb", [](Config& c) { c.mounts[0].initialSize = Size{501 * GB}; },
       "mounts.initial_size: volume size 501gb must be between 1gb and 500gb"},
      {"512mb", [](Config& c) { c.mounts[0].initialSize = Size{512 * MB}; },
       "mounts.initial_size: volume size 512mb must be between 1gb and 500gb"},
      {"two mounts",
       [](Config& c) {
         // The first mount is still good, so the lines about source, destination and size come
         // from this second entry. That shows that entries past the first are checked too, even
         // though their number is already reported as a problem.
         c.mounts.push_back(Mount{.source = "Bad", .destination = "/x/", .initialSize = Size{1}});
       },
       "[[mounts]] has 2 entries; an instance mounts one volume, so keep one\n"
       "mounts.source \"Bad\" must be at most 30 lowercase letters, digits and underscores\n"
       "mounts.destination \"/x/\"" +
           pathMessage + "\n" +
           "mounts.initial_size: volume size 1b must be between 1gb and 500gb"},
  };
  for (std::string_view good : {"/data", "/srv/data", "/a.b/..c", "/x y"}) {
    cases.push_back({std::string(good), [=](Config& c) { c.mounts[0].destination = good; }, ""});
  }
  // A segment that is exactly one or two dots is refused wherever it stands, while dots within a
  // longer name pass, as /a.b/..c does above. A doubled slash is refused as well.
  for (std::string_view bad :
       {"/", "data", "/data/", "//data", "/data/./x", "/data/../x", "", "/data/.", "/.."}) {
    cases.push_back({std::string(bad), [=](Config& c) { c.mounts[0].destination = bad; },
                     "mounts.destination \"" + std::string(bad) + "\"" + pathMessage});
  }
  runCases(withMount(), cases);
}

TEST(Validate, ReportsEveryBrokenRuleInOrder) {
  // Goes through Decode to show that a text which decodes without error can still break rules. The
  // sections it leaves out add no lines to the result.
  Result<Config> cfg = Decode("[http]\nport = 0\n[stop]\nsignal = 'TERM'\n");
  ASSERT_TRUE(cfg.has_value());
  EXPECT_EQ(problems(*cfg),
            "app is missing: add app = \"name\" to the config, or pass --app to quarn deploy\n"
            "http.port 0 must be between 1 and 65535\n"
            "stop.signal \"TERM\" must be one of SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1, "
            "SIGUSR2, SIGKILL");

  // The reports follow app, org, env, http, scale, deploy, mounts and stop. Count 200 and strategy
  // x are each reported twice: once under their own section, and again among the mount rules,
  // after the line on the number of entries.
  Config c = withMount();
  c.app = "Web";
  c.org = "-";
  c.env = {{"9", ""}};
  c.http->port = 0;
  c.scale = {.count = 200, .memory = Size{1}};
  c.deploy.strategy = "x";
  // The copy is a valid mount, so only the number of entries is reported. The standard lets
  // push_back take an element of the same vector, even if it has to grow.
  c.mounts.push_back(c.mounts[0]);
  c.stop = {.signal = "", .timeout = Duration{25 * Duration::kHour}};
  EXPECT_EQ(problems(c),
            "app \"Web\" must be lowercase letters, digits and hyphens, at most 63 characters\n"
            "org \"-\" must be lowercase letters, digits and hyphens\n"
            "env name \"9\" must be letters, digits and underscores, not starting with a digit\n"
            "http.port 0 must be between 1 and 65535\n"
            "scale.count 200 must be between 0 and 100\n"
            "scale.memory 1b must be at least 64mb\n"
            "deploy.strategy \"x\" must be start-first, stop-first or immediate\n"
            "[[mounts]] has 2 entries; an instance mounts one volume, so keep one\n"
            "scale.count 200 is too many for an app with [[mounts]]: one volume is mounted by one "
            "instance, so set it to 1\n"
            "deploy.strategy \"x\" cannot be used with [[mounts]]: two instances must never write "
            "one volume, so use stop-first\n"
            "stop.signal \"\" must be one of SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, "
            "SIGKILL\n"
            "stop.timeout 25h0m0s must be at most 24h");
}

TEST(Patterns, MatchWholeTextsOnly) {
  struct PatternCase {
    bool (*match)(std::string_view);
    std::string_view text;
    bool want;
  };
  const PatternCase cases[] = {
      {matchesNamePattern, "web-1", true},        {matchesNamePattern, "", false},
      {matchesNamePattern, "web\n", false},       {matchesNamePattern, "we b", false},
      {matchesVariableName, "PATH", true},        {matchesVariableName, "a", true},
      {matchesVariableName, "", false},           {matchesVariableName, "A\n", false},
      {matchesVariableName, "\xC3\xA9", false},   {matchesVolumeName, "0_data", true},
      {matchesVolumeName, "Data", false},         {matchesVolumeName, "", false},
      {matchesHostnamePattern, "a.io", true},     {matchesHostnamePattern, "a.i", false},
      {matchesHostnamePattern, "a.io.", false},   {matchesHostnamePattern, "*.*.a.io", false},
      {matchesHostnamePattern, "-a.io", false},   {matchesHostnamePattern, "a-.io", false},
      {matchesHostnamePattern, "1.2.3.4", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.match(c.text), c.want) << c.text;
}

TEST(Patterns, LongTextsAreRefusedWithoutExhaustingTheStack) {
  // About a million letters, each allowed by the variable name and volume name rules, so it is the
  // length that gets the text refused. A variable name of exactly kMaxVariableName letters still
  // passes.
  const std::string huge(1 << 20, 'a');
  EXPECT_FALSE(matchesVariableName(huge));
  EXPECT_TRUE(matchesVariableName(std::string(kMaxVariableName, 'a')));
  EXPECT_FALSE(matchesNamePattern(huge));
  EXPECT_FALSE(matchesVolumeName(huge));
  EXPECT_FALSE(ValidHostname(huge));
  // A text that makes the hostname matcher try many ways to split labels.
  std::string labels;
  // Each round adds 61 bytes, so the loop ends after four with 244. That is below the 253 bytes a
  // hostname may have, so length does not settle it and the text has to fail for having no dot.
  while (labels.size() < 240)
    labels += std::string(60, 'a') + "-";
  EXPECT_FALSE(ValidHostname(labels));
}

TEST(CheckVolumeSize, Bounds) {
  EXPECT_TRUE(CheckVolumeSize(Size{GB}).has_value());
  EXPECT_TRUE(CheckVolumeSize(Size{500 * GB}).has_value());
  // Both bounds are allowed, and one byte outside either is refused. Such sizes are no whole
  // number of a larger unit, so they print in bytes: 500 * 1073741824 + 1 is 536870912001b. A
  // negative size prints in bytes too, even at exactly minus one GB.
  EXPECT_EQ(CheckVolumeSize(Size{GB - 1}).error().text(),
            "volume size 1073741823b must be between 1gb and 500gb");
  EXPECT_EQ(CheckVolumeSize(Size{500 * GB + 1}).error().text(),
            "volume size 536870912001b must be between 1gb and 500gb");
  EXPECT_EQ(CheckVolumeSize(Size{-GB}).error().text(),
            "volume size -1073741824b must be between 1gb and 500gb");
}

}  // namespace
}  // namespace quarn::appconfig
