/*
 * Feeds Decode short TOML texts and compares the outcome with an expected Config or an expected
 * error text. Input that must read well goes through decodeOrDie and is checked by member or as a
 * whole Config; input that must fail goes through decodeError and is checked as a string, which
 * fixes the wording, the line numbers and which of several mistakes is reported. The tests move
 * from values and defaults to errors, nesting depth and non-ASCII text, and end with the report
 * that quotes the file around unknown keys.
 */
#include "appconfig/decode.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn::appconfig {
namespace {

constexpr int64_t MB = Size::kMB;
constexpr int64_t GB = Size::kGB;
constexpr int64_t S = Duration::kSecond;

// A failed decode does not end the test: EXPECT_TRUE records it with the error text, and the
// caller goes on with a fresh Config. Callers that look inside an optional member therefore need
// an ASSERT of their own first. The call to error() in the streamed part runs only when the check
// fails.
Config decodeOrDie(std::string_view text) {
  Result<Config> cfg = Decode(text);
  EXPECT_TRUE(cfg.has_value()) << cfg.error().text();
  return cfg.value_or(Config{});
}

// Success becomes a marker text, since there is no error to ask for when the Result holds a value.
// A text accepted by mistake then shows up as an ordinary mismatch with the expected message.
std::string decodeError(std::string_view text) {
  Result<Config> cfg = Decode(text);
  if (cfg) return "<no error>";
  return cfg.error().text();
}

// Whole Configs are compared, so members not set in want, such as http, build and mounts, must
// stay as a fresh Config has them. The strategy is start-first because there are no mounts.
TEST(Decode, EmptyFileGetsTheDefaults) {
  Config cfg = decodeOrDie("");
  Config want;
  want.scale = {.count = 1, .memory = Size{256 * MB}};
  want.deploy = {.strategy = "start-first", .waitTimeout = Duration{300 * S}};
  want.stop = {.signal = "SIGTERM", .timeout = Duration{10 * S}};
  EXPECT_EQ(cfg, want);
}

// The values differ from the defaults where there are any, 20s against 15s for the check interval
// and 10gb against 1gb for the mount, so a member that was never read cannot pass by way of its
// default.
TEST(Decode, ReadsEveryMember) {
  Config cfg = decodeOrDie(R"(app = "web"
org = 'acme'
command = ["sh", "-c", "echo 'hi'"]

[build]
dockerfile = "docker/Dockerfile"
context = ".."
[build.args]
VERSION = "1.2"
"odd key" = "x"

[env]
LOG_LEVEL = "debug"
lower = ""

[http]
port = 8080
force_https = true
domains = ["example.com", "*.example.org"]

[http.check]
path = "/health"
interval = "20s"
timeout = "2s"
grace_period = "1m"

[[mounts]]
source = "data"
destination = "/data"
initial_size = "10gb"

[scale]
count = 3
memory = "512mb"

[deploy]
strategy = "immediate"
wait_timeout = "10m"

[stop]
signal = "SIGINT"
timeout = "1m30s"

[compat]
fly = true
)");
  Config want;
  want.app = "web";
  want.org = "acme";
  want.command = {"sh", "-c", "echo 'hi'"};
  want.build = Build{.dockerfile = "docker/Dockerfile",
                     .context = "..",
                     .args = {{"VERSION", "1.2"}, {"odd key", "x"}}};
  want.env = {{"LOG_LEVEL", "debug"}, {"lower", ""}};
  want.http = HTTP{.port = 8080,
                   .forceHttps = true,
                   .domains = {"example.com", "*.example.org"},
                   .check = Check{.path = "/health",
                                  .interval = Duration{20 * S},
                                  .timeout = Duration{2 * S},
                                  .gracePeriod = Duration{60 * S}}};
  want.mounts = {Mount{.source = "data", .destination = "/data", .initialSize = Size{10 * GB}}};
  want.scale = {.count = 3, .memory = Size{512 * MB}};
  want.deploy = {.strategy = "immediate", .waitTimeout = Duration{600 * S}};
  want.stop = {.signal = "SIGINT", .timeout = Duration{90 * S}};
  want.compat = {.fly = true};
  EXPECT_EQ(cfg, want);
}

TEST(Decode, AppliesDefaultsOnlyToWhatIsZero) {
  // A written zero means "not set".
  Config cfg = decodeOrDie("app = 'web'\n[scale]\ncount = 0\n[[mounts]]\nsource = 'd'\n");
  EXPECT_EQ(cfg.scale.count, 1);
  EXPECT_EQ(cfg.mounts.at(0).initialSize, Size{GB});
  // The mount alone changes this default; the empty file above gets start-first.
  EXPECT_EQ(cfg.deploy.strategy, "stop-first");

  // A strategy from the file stays, even one that a mount rules out.
  cfg = decodeOrDie("[[mounts]]\nsource = 'd'\n[deploy]\nstrategy = 'start-first'\n");
  EXPECT_EQ(cfg.deploy.strategy, "start-first");

  // [http] without a check gets no check; a check gets its timings.
  cfg = decodeOrDie("[http]\nport = 80\n");
  ASSERT_TRUE(cfg.http.has_value());
  EXPECT_FALSE(cfg.http->check.has_value());
  // The [http.check] header is enough to make http present too, because TOML creates the parent
  // table along with it.
  cfg = decodeOrDie("[http.check]\npath = '/'\n");
  ASSERT_TRUE(cfg.http && cfg.http->check);
  EXPECT_EQ(cfg.http->check->interval, Duration{15 * S});
  EXPECT_EQ(cfg.http->check->timeout, Duration{5 * S});
  EXPECT_EQ(cfg.http->check->gracePeriod, Duration{10 * S});
  EXPECT_EQ(cfg.http->port, 0);  // the port has no default

  // Present but empty tables are present.
  cfg = decodeOrDie("[build]\n");
  // An optional equals a Build only when it holds one, so this checks presence and contents at
  // once.
  EXPECT_EQ(cfg.build, Build{});
  EXPECT_FALSE(decodeOrDie("").build.has_value());
}

// A TOML integer is taken in the smallest unit: 512 is 512 bytes, not megabytes, and 30 is 30
// nanoseconds, not seconds. Quotes change the meaning, since '512' goes through the size notation
// and gives 512 * 1048576 bytes.
TEST(Decode, IntegersAreBytesAndNanoseconds) {
  Config cfg = decodeOrDie("[scale]\nmemory = 512\n[stop]\ntimeout = 30\n");
  EXPECT_EQ(cfg.scale.memory, Size{512});
  EXPECT_EQ(cfg.stop.timeout, Duration{30});
  // A string of digits is the notation: megabytes.
  EXPECT_EQ(decodeOrDie("[scale]\nmemory = '512'\n").scale.memory, Size{512 * MB});
}

TEST(Decode, MatchesKeysWithoutCaseWhenNotExact) {
  Config cfg =
      decodeOrDie("App = 'web'\n[Scale]\nCOUNT = 2\n[HTTP]\nPort = 80\nForce_HTTPS = true\n");
  EXPECT_EQ(cfg.app, "web");
  EXPECT_EQ(cfg.scale.count, 2);
  ASSERT_TRUE(cfg.http.has_value());
  EXPECT_EQ(cfg.http->port, 80);
  EXPECT_TRUE(cfg.http->forceHttps);
  // Two spellings of one key: the later one in the file wins, wherever the
  // reader sorts them.
  EXPECT_EQ(decodeOrDie("app = 'first'\nAPP = 'second'\n").app, "second");
  // With the spellings swapped the later line still wins, so neither an exact match nor the sort
  // order of the two keys may decide.
  EXPECT_EQ(decodeOrDie("APP = 'first'\napp = 'second'\n").app, "second");
  // Map keys are data and keep their case.
  EXPECT_EQ(decodeOrDie("[env]\nPath = 'x'\n").env, (StringMap{{"Path", "x"}}));
}

// Inline tables, arrays of inline tables and dotted keys must reach the same members as headers
// do. scale.count and env.KEY create their tables without any header.
TEST(Decode, AcceptsOtherTomlForms) {
  Config cfg = decodeOrDie(
      "http = { port = 80, check = { path = '/up' } }\n"
      "mounts = [{ source = 'a', destination = '/a' }]\n"
      "scale.count = 2\n"
      "env.KEY = 'v'\n");
  ASSERT_TRUE(cfg.http && cfg.http->check);
  EXPECT_EQ(cfg.http->port, 80);
  EXPECT_EQ(cfg.http->check->path, "/up");
  ASSERT_EQ(cfg.mounts.size(), 1u);
  EXPECT_EQ(cfg.mounts[0].destination, "/a");
  EXPECT_EQ(cfg.scale.count, 2);
  EXPECT_EQ(cfg.env, (StringMap{{"KEY", "v"}}));
  // A byte order mark and CRLF line ends are fine.
  EXPECT_EQ(decodeOrDie("\xEF\xBB\xBF"
                        "app = 'web'\r\n[scale]\r\ncount = 4\r\n")
                .scale.count,
            4);
}

// One row of a test table. The expected error is the whole message, its start or the part after a
// fixed prefix, depending on the test that reads it.
struct ErrorCase {
  std::string_view name;
  std::string_view text;
  std::string_view error;
};

TEST(Decode, FailsOnBadValues) {
  const ErrorCase cases[] = {
      {"bad size", "[scale]\nmemory = '12x'\n",
       R"(reading config: toml: "12x" is not a size like 256mb or 1gb)"},
      {"bad duration", "[stop]\ntimeout = '30'\n",
       R"(reading config: toml: "30" is not a duration like 30s or 5m)"},
      {"negative duration", "[deploy]\nwait_timeout = '-5s'\n",
       R"(reading config: toml: duration "-5s" must not be negative)"},
      {"bad mount size", "[[mounts]]\ninitial_size = 'big'\n",
       R"(reading config: toml: "big" is not a size like 256mb or 1gb)"},
      {"bad check duration", "[http.check]\ngrace_period = '1d'\n",
       R"(reading config: toml: "1d" is not a duration like 30s or 5m)"},
      {"string for string", "app = 5\n",
       "reading config: toml: line 1: app must be a string, not an integer"},
      {"integer", "[scale]\ncount = '2'\n",
       "reading config: toml: line 2: scale.count must be an integer, not a string"},
      {"boolean", "[http]\nforce_https = 'yes'\n",
       "reading config: toml: line 2: http.force_https must be a boolean, not a string"},
      {"size kind", "[scale]\nmemory = 1.5\n",
       "reading config: toml: line 2: scale.memory must be a size such as \"256mb\", not a float"},
      {"duration kind", "[stop]\ntimeout = true\n",
       "reading config: toml: line 2: stop.timeout must be a duration such as \"30s\", not a "
       "boolean"},
      {"table", "scale = 3\n",
       "reading config: toml: line 1: scale must be a table, not an integer"},
      {"list", "command = 'run'\n",
       "reading config: toml: line 1: command must be an array of strings, not a string"},
      {"list entry", "command = ['a', 2]\n",
       "reading config: toml: line 1: command entry must be a string, not an integer"},
      {"map value", "[env]\nA = 'x'\nB = 1\n",
       "reading config: toml: line 3: env.B must be a string, not an integer"},
      {"map value table", "[build.args.X]\nY = 'z'\n",
       "reading config: toml: line 1: build.args.X must be a string, not a table"},
      {"mounts kind", "mounts = 'data'\n",
       "reading config: toml: line 1: mounts must be an array of tables, not a string"},
      {"mount entry", "mounts = [1]\n",
       "reading config: toml: line 1: mounts entry must be a table, not an integer"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeError(c.text), c.error) << c.name;
}

// Only the start is compared, which leaves the column and the rest of the wording open. Repeating
// app in the same spelling is an error, unlike app and APP above, which are two different keys to
// TOML. The big integer is beyond 9223372036854775807, the largest that 64 bits hold.
TEST(Decode, FailsOnTomlSyntax) {
  const ErrorCase cases[] = {
      {"unclosed string", "app = 'web\n", "reading config: toml: line 1, column "},
      {"duplicate key", "app = 'a'\napp = 'b'\n", "reading config: toml: line 2, column "},
      {"duplicate table", "[scale]\n[scale]\n", "reading config: toml: line 2, column "},
      {"integer too big", "[scale]\ncount = 99999999999999999999\n",
       "reading config: toml: line 2, column "},
      {"invalid utf-8", "app = '\xff'\n", "reading config: toml: line 1, column "},
      {"bare value", "app\n", "reading config: toml: line 1, column "},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(decodeError(c.text).starts_with(c.error)) << c.name << ": " << decodeError(c.text);
  }
}

TEST(Decode, ReportsTheFailureEarliestInTheFile) {
  // [build] is read before [http], but the [http] mistake comes first.
  EXPECT_EQ(decodeError("[http]\nport = 'x'\n[build]\ndockerfile = 1\n"),
            "reading config: toml: line 2: http.port must be an integer, not a string");
}

TEST(Decode, FailuresWinOverUnknownKeys) {
  EXPECT_EQ(decodeError("bogus = 1\n[scale]\nmemory = '12x'\n"),
            R"(reading config: toml: "12x" is not a size like 256mb or 1gb)");
}

TEST(Decode, RefusesKeysNestedTooDeeply) {
  // The loop gives 200 parts and the final b one more, so a single dotted key passes the limit on
  // its own.
  std::string deep;
  for (int i = 0; i < 200; ++i)
    deep += "a.";
  deep += "b = 1\n";
  EXPECT_EQ(decodeError(deep), "reading config: toml: line 1: keys nest more than 100 levels deep");

  std::string header = "[";
  for (int i = 0; i < 60; ++i)
    header += "a.";
  header += "b]\n";
  for (int i = 0; i < 60; ++i)
    header += "c.";
  header += "d = 1\n";
  EXPECT_EQ(decodeError(header),
            "reading config: toml: line 2: keys nest more than 100 levels deep");

  // Dots inside strings and comments are no keys.
  std::string dots(500, '.');
  // The 500 dots stand in a literal string, a comment and a multi-line string. Whatever counts the
  // depth has to know where each of these begins and ends.
  EXPECT_EQ(
      decodeOrDie("app = '" + dots + "' # " + dots + "\n[env]\nA = \"\"\"\n" + dots + "\n\"\"\"\n")
          .app,
      dots);
}

TEST(Decode, RefusesNonAsciiTextWhereTheReaderTestsForWhiteSpace) {
  const ErrorCase cases[] = {
      {"after a key", "app\xC3\xA9 = 'x'\n",
       "reading config: toml: line 1: non-ASCII text outside a string or comment"},
      {"after a value", "[scale]\ncount = 1 \xC2\xA0\n",
       "reading config: toml: line 2: non-ASCII text outside a string or comment"},
      {"after a quote that the reader takes as part of a number",
       "[build]\ndockerfile =0\"D\xC3\xA9\"\n",
       "reading config: toml: line 2: non-ASCII text outside a string or comment"},
      {"after a line-ending backslash",
       R"(app = """a \
   )"
       "\xC3\xA9"
       R"(""")",
       "reading config: toml: line 1: non-ASCII text after a backslash in a multi-line string"},
      {"escaped", "[env]\nA = '''x'''\nB = \"\"\"\n\\\xC3\xA9\"\"\"\n",
       "reading config: toml: line 4: non-ASCII text after a backslash in a multi-line string"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeError(c.text), c.error) << c.name;

  // Inside strings and comments it is text like any other.
  Config cfg = decodeOrDie(R"(# café
app = 'café'
[env]
"é" = "\\é"
B = """x\
  y é"""
C = '''"""é'''
)");
  EXPECT_EQ(cfg.app, "café");
  // The key é holds \é because the doubled backslash is a complete escape and the é after it is
  // plain text. In B the line-ending backslash drops the line break and the indent before y. In C
  // the three double quotes mean nothing inside a literal string.
  EXPECT_EQ(cfg.env, (StringMap{{"é", "\\é"}, {"B", "xy é"}, {"C", "\"\"\"é"}}));
}

TEST(Decode, SkipsAByteOrderMarkOnlyAtTheStart) {
  // The literal is split after \xBF because a hex escape takes in every hex digit that follows,
  // and the a of app is one.
  EXPECT_EQ(decodeOrDie("\xEF\xBB\xBF"
                        "app = 'web'\n")
                .app,
            "web");
  EXPECT_EQ(decodeOrDie("app = 'web'\n").app, "web");
  const ErrorCase cases[] = {
      {"columns of the first line",
       "\xEF\xBB\xBF"
       "zz = 1\n",
       "unknown keys in config: 1| zz = 1\n | ~~ unknown field"},
      {"not at the start", "app = 'web'\n\xEF\xBB\xBF",
       "reading config: toml: line 2: non-ASCII text outside a string or comment"},
      {"twice",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "app = 'web'\n",
       "reading config: toml: line 1: non-ASCII text outside a string or comment"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeError(c.text), c.error) << c.name;
}

// The unknown-key report, byte for byte.
TEST(UnknownKeys, QuotesTheFileAroundEachKey) {
  const ErrorCase cases[] = {
      {"one key", "app = 'web'\n[http]\nprot = 8080\nforce_https = true\n[scale]\ncount = 1\n",
       "1| app = 'web'\n"
       "2| [http]\n"
       "3| prot = 8080\n"
       " | ~~~~ unknown field\n"
       "4| force_https = true\n"
       "5| [scale]\n"
       "6| count = 1"},
      {"two keys, in file order although the reader sorts them",
       "[scale]\nzz = 1\ncount = 2\naa = 3\n",
       "1| [scale]\n"
       "2| zz = 1\n"
       " | ~~ unknown field\n"
       "3| count = 2\n"
       "4| aa = 3\n"
       "---\n"
       "1| [scale]\n"
       "2| zz = 1\n"
       "3| count = 2\n"
       "4| aa = 3\n"
       " | ~~ unknown field"},
      {"an unknown table hides the keys under it",
       "app = 'web'\n\n[foo]\na = 1\nb = 2\n\n[scale]\ncout = 2\n",
       "1| app = 'web'\n"
       "2|\n"
       "3| [foo]\n"
       " |  ~~~ missing table\n"
       "4| a = 1\n"
       "5| b = 2\n"
       "---\n"
       "5| b = 2\n"
       "6|\n"
       "7| [scale]\n"
       "8| cout = 2\n"
       " | ~~~~ unknown field"},
      {"dotted key under a known table", "app = 'web'\nhttp.prot = 1\n",
       "1| app = 'web'\n"
       "2| http.prot = 1\n"
       " | ~~~~~~~~~ unknown field"},
      {"dotted key under an unknown table, one block per line", "foo.a = 1\nfoo . \"b c\" = 2\n",
       "1| foo.a = 1\n"
       " | ~~~~~ unknown field\n"
       "2| foo . \"b c\" = 2\n"
       "---\n"
       "1| foo.a = 1\n"
       "2| foo . \"b c\" = 2\n"
       " | ~~~~~~~~~~~ unknown field"},
      {"dotted header", "[http]\nport = 1\n[ http.chek ]\npath = '/'\n",
       "1| [http]\n"
       "2| port = 1\n"
       "3| [ http.chek ]\n"
       " |   ~~~~~~~~~ missing table\n"
       "4| path = '/'"},
      {"array of tables, one block per header", "[[foo]]\n[[foo]]\nx = 1\n",
       "1| [[foo]]\n"
       " |   ~~~ missing table\n"
       "2| [[foo]]\n"
       "3| x = 1\n"
       "---\n"
       "1| [[foo]]\n"
       "2| [[foo]]\n"
       " |   ~~~ missing table\n"
       "3| x = 1"},
      {"keys in inline tables, columns counted in bytes", "http = { \"\xC3\xA9\" = 1, prot = 2 }\n",
       "1| http = { \"\xC3\xA9\" = 1, prot = 2 }\n"
       " |          ~~~~ unknown field\n"
       "---\n"
       "1| http = { \"\xC3\xA9\" = 1, prot = 2 }\n"
       " |                    ~~~~ unknown field"},
      {"an unknown key with an inline table is one field", "foo = { a = 1, b = 2 }\n",
       "1| foo = { a = 1, b = 2 }\n"
       " | ~~~ unknown field"},
      {"key on the first and on the last line, no final line end", "zz = 1\napp = 'x'\n\nyy = 2",
       "1| zz = 1\n"
       " | ~~ unknown field\n"
       "2| app = 'x'\n"
       "3|\n"
       "4| yy = 2\n"
       "---\n"
       "1| zz = 1\n"
       "2| app = 'x'\n"
       "3|\n"
       "4| yy = 2\n"
       " | ~~ unknown field"},
      {"blank edges of the window go, the width follows the last number shown",
       "app = 'x'\n\n\n\n\n\n\n\nzz = 1\n  \nkey = 2\n\n\n\nyy = 3\n",
       " 9| zz = 1\n"
       "  | ~~ unknown field\n"
       "10|   \n"
       "11| key = 2\n"
       "---\n"
       " 9| zz = 1\n"
       "10|   \n"
       "11| key = 2\n"
       "  | ~~~ unknown field\n"
       "---\n"
       "15| yy = 3\n"
       "  | ~~ unknown field"},
      {"CRLF line ends", "app = 'web'\r\n[http]\r\nprot = 8080\r\nforce_https = true\r\n",
       "1| app = 'web'\n"
       "2| [http]\n"
       "3| prot = 8080\n"
       " | ~~~~ unknown field\n"
       "4| force_https = true"},
      {"tabs before a key count as one byte each", "[scale]\n\t\tcout = 1\n",
       "1| [scale]\n"
       "2| \t\tcout = 1\n"
       " |   ~~~~ unknown field"},
  };
  // Tildes cover the key as written, counted in bytes: the quoted é takes four, and the dotted key
  // with spaces and quotes takes eleven. An unknown header gets one block and hides the plain keys
  // under it, while dotted keys under an unknown table get a block each.
  for (const auto& c : cases) {
    EXPECT_EQ(decodeError(c.text), "unknown keys in config: " + std::string(c.error)) << c.name;
  }
}

TEST(UnknownKeys, ReportsKeysOfEveryRecord) {
  // One text for the top level and one for each table with fixed keys. [env] and [build.args] are
  // absent because their keys are data, so none of them can be unknown.
  const std::string_view files[] = {
      "bogus = 1\n",
      "[build]\nbogus = 1\n",
      "[http]\nbogus = 1\n",
      "[http.check]\nbogus = 1\n",
      "[[mounts]]\nbogus = 1\n",
      "[scale]\nbogus = 1\n",
      "[deploy]\nbogus = 1\n",
      "[stop]\nbogus = 1\n",
      "[compat]\nbogus = 1\n",
  };
  for (auto text : files) {
    std::string err = decodeError(text);
    EXPECT_TRUE(err.starts_with("unknown keys in config: ")) << text << err;
    // bogus has five letters, hence five tildes, and stands on the last line, so its marker ends
    // the report.
    EXPECT_TRUE(err.ends_with("| ~~~~~ unknown field")) << text << err;
  }
}

}  // namespace
}  // namespace quarn::appconfig
