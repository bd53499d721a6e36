/*
 * Checks the TOML text that Marshal writes for a Config: the order of tables, which members are
 * left out, how maps are sorted and how strings and keys are quoted. Most expected texts are
 * spelled out in full, so a change in layout shows up here at once. The small builders at the top
 * prepare Configs, with defaults filled in where a test needs them, and the last test sends the
 * text back through Decode and expects an equal Config.
 */
#include "appconfig/marshal.h"

#include <gtest/gtest.h>

#include "appconfig/decode.h"
#include "appconfig/defaults.h"

namespace quarn::appconfig {
namespace {

constexpr int64_t MB = Size::kMB;
constexpr int64_t S = Duration::kSecond;

// Marshal writes zeros as they are, as a later test shows with interval = '0s', so defaults have
// to be set before the call. The argument is a copy, which SetDefaults changes in place, and the
// caller's Config stays as it was.
Config defaulted(Config c) {
  SetDefaults(c);
  return c;
}

TEST(Marshal, WritesTheSmallestHTTPApp) {
  Config c;
  c.app = "web";
  c.http.emplace().port = 8080;
  EXPECT_EQ(Marshal(defaulted(c)),
            "app = 'web'\n"
            "\n"
            "[http]\n"
            "port = 8080\n"
            "force_https = false\n"
            "\n"
            "[scale]\n"
            "count = 1\n"
            "memory = '256mb'\n"
            "\n"
            "[deploy]\n"
            "strategy = 'start-first'\n"
            "wait_timeout = '5m0s'\n"
            "\n"
            "[stop]\n"
            "signal = 'SIGTERM'\n"
            "timeout = '10s'\n"
            "\n"
            "[compat]\n"
            "fly = false\n");
}

// Members left empty here are filled by defaulted: the check timings, the size of the first mount,
// and the strategy, which becomes stop-first because there are mounts. Map entries are listed out
// of order on purpose, so that the sorting in the output can be seen.
Config everything() {
  Config c;
  c.app = "web";
  c.org = "acme";
  c.command = {"sh", "-c", "echo 'hi'"};
  c.build =
      Build{.dockerfile = "Dockerfile.prod", .context = ".", .args = {{"Z", "1"}, {"A", "2"}}};
  c.env = {{"b", "x"}, {"B", "y"}, {"a key", "z"}};
  c.http = HTTP{.port = 80,
                .forceHttps = true,
                .domains = {"a.example.com", "b.example.com"},
                .check = Check{.path = "/up", .interval = {}, .timeout = {}, .gracePeriod = {}}};
  c.mounts = {Mount{.source = "data", .destination = "/data", .initialSize = {}},
              Mount{.source = "logs", .destination = "/logs", .initialSize = Size{1536 * MB}}};
  c.scale = {.count = 2, .memory = Size{1024 * MB}};
  c.stop = {.signal = "SIGINT", .timeout = Duration{90 * S}};
  c.compat.fly = true;
  return defaulted(c);
}

// Values must come before subtables because in TOML a key belongs to the last header above it:
// context written after [build.args] would become a build argument. Map keys sort by byte, so B
// comes before 'a key' and b. A size of 1024 MB is written as 1gb, but 1536 MB is no whole number
// of gigabytes and stays in mb.
TEST(Marshal, WritesValuesBeforeTablesAndSortsMaps) {
  EXPECT_EQ(Marshal(everything()),
            "app = 'web'\n"
            "org = 'acme'\n"
            "command = ['sh', '-c', \"echo 'hi'\"]\n"
            "\n"
            "[build]\n"
            "dockerfile = 'Dockerfile.prod'\n"
            "context = '.'\n"
            "\n"
            "[build.args]\n"
            "A = '2'\n"
            "Z = '1'\n"
            "\n"
            "[env]\n"
            "B = 'y'\n"
            "'a key' = 'z'\n"
            "b = 'x'\n"
            "\n"
            "[http]\n"
            "port = 80\n"
            "force_https = true\n"
            "domains = ['a.example.com', 'b.example.com']\n"
            "\n"
            "[http.check]\n"
            "path = '/up'\n"
            "interval = '15s'\n"
            "timeout = '5s'\n"
            "grace_period = '10s'\n"
            "\n"
            "[[mounts]]\n"
            "source = 'data'\n"
            "destination = '/data'\n"
            "initial_size = '1gb'\n"
            "\n"
            "[[mounts]]\n"
            "source = 'logs'\n"
            "destination = '/logs'\n"
            "initial_size = '1536mb'\n"
            "\n"
            "[scale]\n"
            "count = 2\n"
            "memory = '1gb'\n"
            "\n"
            "[deploy]\n"
            "strategy = 'stop-first'\n"
            "wait_timeout = '5m0s'\n"
            "\n"
            "[stop]\n"
            "signal = 'SIGINT'\n"
            "timeout = '1m30s'\n"
            "\n"
            "[compat]\n"
            "fly = true\n");
}

TEST(Marshal, KeepsPresentTablesAndLeavesOutEmptyMembers) {
  Config c;
  // dockerfile and context stay empty and are left out, so [build.args] follows its parent header
  // directly.
  c.build.emplace().args = {{"K", "v"}};
  c.http.emplace().check.emplace();
  const std::string text = Marshal(c);
  // No blank line directly after a header; an empty optional table is
  // still written; empty strings of members that are always written stay.
  EXPECT_EQ(text.substr(0, text.find("[scale]")),
            "app = ''\n"
            "\n"
            "[build]\n"
            "[build.args]\n"
            "K = 'v'\n"
            "\n"
            "[http]\n"
            "port = 0\n"
            "force_https = false\n"
            "\n"
            "[http.check]\n"
            "path = ''\n"
            "interval = '0s'\n"
            "timeout = '0s'\n"
            "grace_period = '0s'\n"
            "\n");
  c.build = Build{};
  c.http.reset();
  // The expected text is exactly 26 characters long: 10 up to the blank line, then two lines of 8.
  EXPECT_EQ(Marshal(c).substr(0, 26), "app = ''\n\n[build]\n[scale]\n");
}

TEST(Marshal, QuotesStringsAndKeysThatNeedIt) {
  struct Case {
    std::string_view value;
    std::string_view written;
  };
  // Single quotes are the normal form. A single quote, a control character or a byte that is not
  // valid UTF-8 forces double quotes with escapes. In the last row the first two bytes form é and
  // stay, while the lone \xC3 is escaped. The row with the NUL passes its length because a
  // string_view built from a plain literal would stop there.
  const Case cases[] = {
      {"plain", "'plain'"},
      {"", "''"},
      {"d\"q\\b", "'d\"q\\b'"},  // a literal string needs no escapes
      {"it's", "\"it's\""},
      {"a\tb\nc\rd\be\ff", "\"a\\tb\\nc\\rd\\be\\ff\""},
      {"q\"'\\", "\"q\\\"'\\\\\""},
      {std::string_view("nul\0", 4), "\"nul\\u0000\""},
      {"\x1b[0m\x7f", "\"\\u001B[0m\\u007F\""},
      {"caf\xC3\xA9 \xE2\x80\xA8", "'caf\xC3\xA9 \xE2\x80\xA8'"},
      {"bad\xff\xfe", "\"bad\\u00FF\\u00FE\""},
      {"\xC3\xA9\xC3", "\"\xC3\xA9\\u00C3\""},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.app = std::string(c.value);
    std::string text = Marshal(cfg);
    // A line break inside the value is written as an escape, so the first real one ends the app
    // line.
    EXPECT_EQ(text.substr(0, text.find('\n')), "app = " + std::string(c.written)) << c.value;
  }

  Config cfg;
  // Only letters, digits, dashes and underscores may stand bare. Unquoted, a.b would read as key b
  // in table a. Sorting goes by the key itself and not by its written form, or the one in double
  // quotes would come first.
  cfg.env = {{"PATH", "1"}, {"with-dash_1", "2"}, {"a.b", "3"}, {"", "4"}, {"it's", "5"}};
  std::string text = Marshal(cfg);
  std::string env = text.substr(text.find("[env]"));
  EXPECT_EQ(env.substr(0, env.find("\n\n")),
            "[env]\n"
            "'' = '4'\n"
            "PATH = '1'\n"
            "'a.b' = '3'\n"
            "\"it's\" = '5'\n"
            "with-dash_1 = '2'");
}

TEST(Marshal, IsStable) {
  EXPECT_EQ(Marshal(everything()), Marshal(everything()));
}

TEST(Marshal, ReadsBackToTheSameConfig) {
  std::vector<Config> configs;
  configs.push_back(everything());
  // Defaults are needed for a fair comparison: Decode would turn a count of 0 into 1, and the two
  // Configs would differ.
  configs.push_back(defaulted(Config{}));

  Config odd = everything();
  odd.app = "line\nbreak\ttab 'quote' \"dq\" \\ \x01 \x7f caf\xC3\xA9";
  odd.env = {{"", "empty key"}, {"a.b", "'"}, {"\xC3\xA9", "\r\n"}};
  odd.command = {"", "x"};
  odd.http->check->interval = Duration{1500};  // 1.5µs
  // The largest values check that the printed forms, which end in seconds with nine decimals and
  // in plain bytes, lose nothing on the way back.
  odd.stop.timeout = Duration{INT64_MAX};
  odd.scale.memory = Size{INT64_MAX};
  configs.push_back(odd);

  for (const Config& c : configs) {
    std::string text = Marshal(c);
    Result<Config> back = Decode(text);
    ASSERT_TRUE(back.has_value()) << back.error().text() << "\n" << text;
    EXPECT_EQ(*back, c) << text;
  }
}

}  // namespace
}  // namespace quarn::appconfig
