/*
 * Covers where the settings file lives, how it is read and written, how QUARN_API_URL and
 * QUARN_TOKEN override it, and how a client is built from the result. The fixture's Env takes its
 * variables from fx.vars and its settings path from the fixture's own folder, so tests steer it by
 * editing those two. Saving is checked both as raw text, to pin the layout, and through
 * readSettingsFile, to prove the round trip. Errors that carry system or parser detail are matched
 * by their start, and sometimes their end, because the middle varies.
 */
#include "cli/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_fixture.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

using quarn::testing::CliFixture;
using quarn::testing::modeOf;
using quarn::testing::readWhole;
using quarn::testing::shownMode;
using ::testing::EndsWith;
using ::testing::StartsWith;
namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  CliFixture fx;
  sys::StringInput in;
  sys::StringOutput out, err;
  // Declared last because members are initialised in order and env is built from the three streams
  // above. GoogleTest makes a new fixture object for each test, so changes to env or fx.vars do
  // not carry over.
  Env env = fx.env(in, out, err);
};

TEST_F(SettingsTest, PathDefaultsToTheUserConfigFolder) {
  // An empty SettingsPath makes settingsPath() work out the default from the environment.
  env.SettingsPath.clear();
  fx.vars["XDG_CONFIG_HOME"] = fx.dir.file("xdg");
  fx.vars["HOME"] = fx.dir.file("home");
  // With all three variables set, the result proves which one wins: AppData on Windows,
  // XDG_CONFIG_HOME over HOME elsewhere.
  fx.vars["AppData"] = fx.dir.file("appdata");
  auto path = settingsPath(env);
  ASSERT_TRUE(path) << path.error().text();
#ifdef _WIN32
  EXPECT_EQ(*path, fx.dir.file("appdata") + "\\quarn\\config.toml");
#else
  EXPECT_EQ(*path, fx.dir.file("xdg") + "/quarn/config.toml");
#endif
}

TEST_F(SettingsTest, PathWithoutAnyConfigFolderTellsTheWayOut) {
  env.SettingsPath.clear();
  auto path = settingsPath(env);  // neither XDG_CONFIG_HOME nor HOME is set
  ASSERT_FALSE(path);
  EXPECT_THAT(path.error().text(), StartsWith("finding the settings directory: "));
  EXPECT_THAT(path.error().text(), EndsWith(". Set QUARN_API_URL and QUARN_TOKEN instead"));
}

TEST_F(SettingsTest, MissingFileReadsAsEmpty) {
  auto s = readSettingsFile(env);
  ASSERT_TRUE(s) << s.error().text();
  // A missing file is not an error, so a first run, or one that relies on the environment, can go
  // on.
  EXPECT_EQ(*s, Settings{});
}

TEST_F(SettingsTest, ReadIgnoresOtherKeysAndTables) {
  // The api_url under [extra] is a number, which would be an error at the top level. In another
  // table it neither fails the read nor replaces the real value.
  fx.dir.write("quarn/config.toml",
               "# saved by hand\nregion = 'eu'\napi_url = \"https://a.example\"\n"
               "token = 'tok'\n[extra]\napi_url = 5\n");
  auto s = readSettingsFile(env);
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(*s, (Settings{"https://a.example", "tok"}));
}

TEST_F(SettingsTest, UndecodableFilesNameThePathAndTheFix) {
  const std::string path = fx.settingsPath();
  // Dotted keys this deep would exhaust the TOML reader's stack.
  std::string deep = "x";
  for (int i = 0; i < 100000; ++i)
    deep += ".a";
  deep += " = 1\n";
  // In order: a key without a value, a value of the wrong type, a repeated key, a table where a
  // string belongs, and the over-deep key. Errors of type carry a line number just as syntax
  // errors do.
  const std::vector<std::string> contents = {"api_url = \n", "api_url = 5\n",
                                             "token = 'a'\ntoken = 'b'\n", "[api_url]\n", deep};
  for (const std::string& content : contents) {
    fx.dir.write("quarn/config.toml", content);
    auto s = readSettingsFile(env);
    ASSERT_FALSE(s) << content;
    EXPECT_THAT(s.error().text(), StartsWith("reading settings " + path + ": toml: line "))
        << content;
    EXPECT_THAT(s.error().text(), EndsWith(". Fix the file or run 'quarn auth login' again"));
  }
}

TEST_F(SettingsTest, ByteOrderMarkIsSkippedOnlyAtTheStart) {
  const std::string bom = "\xEF\xBB\xBF";
  // The elements of a braced list must share one type here, hence std::string around the plain
  // literal.
  for (const std::string& content :
       {bom + "api_url = 'https://a.example'\ntoken = 'tok'\n",
        std::string("api_url = 'https://a.example'\ntoken = 'tok'\n")}) {
    fx.dir.write("quarn/config.toml", content);
    auto s = readSettingsFile(env);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(*s, (Settings{"https://a.example", "tok"}));
  }
  // One mark is skipped, at the very first byte. A mark before the second line, or a second mark
  // right after the first, becomes part of the document and fails to parse.
  for (const std::string& content : {"api_url = 'https://a.example'\n" + bom + "token = 'tok'\n",
                                     bom + bom + "token = 'tok'\n"}) {
    fx.dir.write("quarn/config.toml", content);
    auto s = readSettingsFile(env);
    ASSERT_FALSE(s) << content;
    EXPECT_THAT(s.error().text(),
                StartsWith("reading settings " + fx.settingsPath() + ": toml: line "));
  }
}

TEST_F(SettingsTest, UnreadableFileIsAReadingError) {
  // The path exists but cannot be read as a file, so this must not be taken for the missing file
  // that reads as empty.
  fs::create_directories(fx.settingsPath());  // a folder where the file should be
  auto s = readSettingsFile(env);
  ASSERT_FALSE(s);
  EXPECT_THAT(s.error().text(), StartsWith("reading settings: "));
}

struct LoadCase {
  std::string name;
  std::string file;  // empty: no file
  std::string envUrl, envToken;
  // Compared in the successful cases; a case with an error leaves it empty.
  Settings want;
  std::string error;  // prefix; empty: success
};

TEST_F(SettingsTest, LoadCombinesFileAndEnvironment) {
  const std::string good = "api_url = 'https://file.example'\ntoken = 'file-token'\n";
  const std::string bad = "api_url = [\n";
  // An empty variable counts as unset, so the file's value stays. A broken file does no harm when
  // both variables are set, since nothing from it is needed; with one set, the other value has to
  // come from the file and its error surfaces. A token without a URL still loads: refusing missing
  // values is left to clientFor.
  std::vector<LoadCase> cases = {
      {"file only", good, "", "", {"https://file.example", "file-token"}, ""},
      {"token from env", good, "", "env-token", {"https://file.example", "env-token"}, ""},
      {"url from env", good, "https://env.example", "", {"https://env.example", "file-token"}, ""},
      {"both from env",
       good,
       "https://env.example",
       "env-token",
       {"https://env.example", "env-token"},
       ""},
      {"no file", "", "", "env-token", {"", "env-token"}, ""},
      {"bad file, both set",
       bad,
       "https://env.example",
       "env-token",
       {"https://env.example", "env-token"},
       ""},
      {"bad file, token only", bad, "", "env-token", {}, "reading settings "},
      {"bad file, url only", bad, "https://env.example", "", {}, "reading settings "},
  };
  for (const LoadCase& c : cases) {
    // Clears the previous case's file, so that "no file" really has none. Removing a file that
    // does not exist is no error.
    fs::remove(fx.settingsPath());
    if (!c.file.empty()) fx.dir.write("quarn/config.toml", c.file);
    // Replaces the whole map, so no variable survives from the case before.
    fx.vars = {{"QUARN_API_URL", c.envUrl}, {"QUARN_TOKEN", c.envToken}};
    auto s = loadSettings(env);
    if (c.error.empty()) {
      ASSERT_TRUE(s) << c.name << ": " << s.error().text();
      EXPECT_EQ(*s, c.want) << c.name;
    } else {
      ASSERT_FALSE(s) << c.name;
      EXPECT_THAT(s.error().text(), StartsWith(c.error)) << c.name;
    }
  }
}

TEST(EncodeSettingsTest, LiteralUnlessTheValueNeedsEscapes) {
  struct Case {
    std::string value;
    std::string written;
  };
  // Values go into single quotes, where TOML takes backslashes and double quotes as they are. A
  // single quote or a control character, tab included, switches to double quotes with escapes. The
  // input with \x01 gives its length, 3. A byte that is not UTF-8 is written as U+FFFD, so such a
  // value does not read back as it was.
  std::vector<Case> cases = {
      {"", "''"},
      {"https://api.example.com/ ", "'https://api.example.com/ '"},
      {"a\"b\\c", "'a\"b\\c'"},
      {"été", "'été'"},
      {"it's", "\"it's\""},
      {"a\tb\nc\r", "\"a\\tb\\nc\\r\""},
      {"q\"\\'", "\"q\\\"\\\\'\""},
      {std::string("x\x01\x7f", 3), "\"x\\u0001\\u007F\""},
      {"bad\xff", "\"bad\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeSettings({c.value, "t"}), "api_url = " + c.written + "\ntoken = 't'\n")
        << c.value;
  }
}

TEST_F(SettingsTest, SavedValuesReadBackUnchanged) {
  for (std::string value : {"plain", "it's", "tab\there", "new\nline", "quote\"and'both",
                            "back\\slash'", "del\x7f'", " spaced "}) {
    // The "tok-" prefix makes the two values differ, so a swap of URL and token would show.
    ASSERT_TRUE(saveSettings(env, value, "tok-" + value));
    auto s = readSettingsFile(env);
    ASSERT_TRUE(s) << value << ": " << s.error().text();
    EXPECT_EQ(*s, (Settings{value, "tok-" + value}));
  }
}

TEST_F(SettingsTest, SaveWritesTheExactLayout) {
  // The trailing slash and space are stored as given; trimming happens in clientFor, when the URL
  // is used.
  ASSERT_TRUE(saveSettings(env, "https://api.example.com/ ", "secret"));
  EXPECT_EQ(readWhole(fx.settingsPath()),
            "api_url = 'https://api.example.com/ '\ntoken = 'secret'\n");
  // The second save replaces the first text completely, and an empty token is still written as a
  // key with an empty string.
  ASSERT_TRUE(saveSettings(env, "https://api.example.com", ""));
  EXPECT_EQ(readWhole(fx.settingsPath()), "api_url = 'https://api.example.com'\ntoken = ''\n");
}

TEST_F(SettingsTest, SaveCreatesAPrivateFolderAndFile) {
  // None of these folders exists yet, so the save has to create three levels. The checks below
  // look at the innermost and the outermost one.
  env.SettingsPath = fx.dir.file("deep/er/quarn/config.toml");
  ASSERT_TRUE(saveSettings(env, "u", "t"));
  EXPECT_EQ(modeOf(fx.dir.file("deep/er/quarn")), shownMode(0700, true));
  EXPECT_EQ(modeOf(fx.dir.file("deep")), shownMode(0700, true));
  EXPECT_EQ(modeOf(env.SettingsPath), shownMode(0600));
  // Only the file itself remains in the folder: no temporary files are left.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(fx.dir.file("deep/er/quarn")), fs::directory_iterator()),
      1);
}

TEST_F(SettingsTest, SaveNarrowsAReadableFile) {
  std::string path = fx.dir.write("quarn/config.toml", "token = 'old'\n");
  // Mode 0644. Opening an existing file does not change its permissions, so a save that only named
  // 0600 at creation would leave the new token readable by others.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  ASSERT_TRUE(saveSettings(env, "u", "new"));
  EXPECT_EQ(modeOf(path), shownMode(0600));
  EXPECT_EQ(readWhole(path), "api_url = 'u'\ntoken = 'new'\n");
}

TEST_F(SettingsTest, SaveFailuresAreWrapped) {
  // A file where the folder should be.
  fx.dir.write("blocker", "");
  env.SettingsPath = fx.dir.file("blocker/quarn/config.toml");
  Status st = saveSettings(env, "u", "t");
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().text(), StartsWith("creating the settings directory: "));

  // A folder where the file should be.
  env.SettingsPath = fx.dir.file("quarn/config.toml");
  // Now the parent folder can be made, so the failure moves on to the write and gets the other
  // prefix.
  fs::create_directories(env.SettingsPath);
  st = saveSettings(env, "u", "t");
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().text(), StartsWith("writing settings: "));
}

TEST_F(SettingsTest, ClientForRefusesMissingValues) {
  auto noUrl = clientFor(env, "", "t");
  ASSERT_FALSE(noUrl);
  EXPECT_EQ(noUrl.error().text(),
            "no API URL is set. Run 'quarn auth login --api <url>' or set QUARN_API_URL");
  // The command line itself was fine, so this is not reported as a usage mistake.
  EXPECT_FALSE(noUrl.error().isUsage());
  auto noToken = clientFor(env, "https://a.example", "");
  ASSERT_FALSE(noToken);
  EXPECT_EQ(noToken.error().text(),
            "no token is set. Run 'quarn auth login --api <url>' or set QUARN_TOKEN");
  EXPECT_FALSE(noToken.error().isUsage());
}

TEST_F(SettingsTest, ClientForTrimsTheUrlAndSetsTheVersion) {
  // Unicode spaces such as U+00A0 and U+2028 are trimmed along with the ASCII ones, then the
  // trailing slash goes. The token keeps its blanks.
  auto c = clientFor(env, "\u00a0 https://a.example/ \u2028\n", " tok ");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->base(), "https://a.example");
  EXPECT_EQ(c->token(), " tok ");
  EXPECT_EQ(c->userAgent(), "quarn/" QUARN_PROJECT_VERSION);
}

TEST_F(SettingsTest, NewClientUsesTheEnvsHttpClient) {
  auto transport = sys::defaultTransport();
  env.HTTPClient = transport;
  fx.vars = {{"QUARN_API_URL", "https://a.example"}, {"QUARN_TOKEN", "t"}};
  auto c = newClient(env);
  ASSERT_TRUE(c) << c.error().text();
  // Compares the pointers: the client must hold the transport it was given and not one of its own.
  // No request is sent.
  EXPECT_EQ(c->httpClient(), transport);
}

TEST_F(SettingsTest, NewClientWithOnlyAUrlNeedsAToken) {
  // Loading succeeds with an empty token, so the refusal is the same one clientFor gives.
  fx.dir.write("quarn/config.toml", "api_url = 'https://a.example'\n");
  auto c = newClient(env);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text(),
            "no token is set. Run 'quarn auth login --api <url>' or set QUARN_TOKEN");
}

TEST_F(SettingsTest, BillingNoticePrintsOncePerFlag) {
  struct Case {
    std::string state, org, line;
  };
  std::vector<Case> cases = {
      {"suspended", "acme",
       "warning: acme has an unpaid invoice, so new deploys are stopped; running apps keep "
       "running. Pay it with quarn billing portal.\n"},
      {"past_due", "acme", "warning: acme has an unpaid invoice. Run quarn billing portal.\n"},
      {"past_due", "", "warning:  has an unpaid invoice. Run quarn billing portal.\n"},
  };
  for (const Case& c : cases) {
    err.clear();
    // The flag that silences repeats lives in env. Without the reset, the second and third case
    // would print nothing.
    env.billingWarning.reset();  // made on first use
    warnBilling(env, c.state, c.org);
    // Stays silent although state and organisation differ: one warning uses up the flag for
    // whatever follows.
    warnBilling(env, "suspended", "other");
    EXPECT_EQ(err.str(), c.line);
  }
}

}  // namespace
}  // namespace quarn::cli
