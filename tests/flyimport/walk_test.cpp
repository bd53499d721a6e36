// The walk over the top level: app, region, kill settings, dropped and
// unsupported keys, [build], env, unknown keys, and the import's errors.
#include <gtest/gtest.h>

#include "appconfig/flyimport/flyimport.h"
#include "fixtures.h"

namespace quarn::flyimport {
namespace {

using appconfig::Build;
using appconfig::Duration;
using appconfig::Size;
using namespace testing;
using Warnings = std::vector<std::string>;

// Expected durations in this file are given in whole seconds, so '1m30s' is written as secs(90).
Duration secs(int64_t n) {
  return Duration{n * Duration::kSecond};
}

// Pins every default by comparing the whole config: one instance with 256 MB, a wait of five
// minutes, and SIGTERM with 10 seconds to stop. The strategy is stop-first because there is no
// http section. The missing [build] leaves the build unset and adds a warning.
TEST(ImportFly, OnlyAnAppName) {
  FlyImport r = mustImport("app = 'shop'\n");
  EXPECT_EQ(r.Warnings, (Warnings{kNoBuild, kStopFirstNoHttp, kScale}));
  appconfig::Config want;
  want.app = "shop";
  want.compat.fly = true;
  want.scale = {.count = 1, .memory = Size{256 * Size::kMB}};
  want.deploy = {.strategy = "stop-first", .waitTimeout = Duration{5 * Duration::kMinute}};
  want.stop = {.signal = "SIGTERM", .timeout = secs(10)};
  EXPECT_EQ(r.Config, want);
  EXPECT_TRUE(r.Split.empty());
}

// The order of the warnings comes from the importer's walk, not from the file. In the sixth case
// the file has swap_size_mb, kill_timeout and then primary_region, and the warnings come out the
// other way round.
TEST(ImportFly, TopLevelWarningsInWalkOrder) {
  struct Case {
    const char* name;
    std::string toml;
    Warnings warnings;
  };
  // Each case has a [build] section, which keeps the no-build sentence out of its list. A known
  // key with a value of the wrong type gets one warning about its type and is not reported again
  // as unknown. Of the unknown keys, those inside a section are named with that section, as
  // build.foo, while top-level ones wait until all sections are done.
  const Case cases[] = {
      {"region",
       "app = 'shop'\nprimary_region = 'ams'\n[build]\n",
       {"primary_region \"ams\" was dropped. Regions are chosen by placement.", kStopFirstNoHttp,
        kScale}},
      {"region of the wrong type is consumed",
       "app = 'shop'\nprimary_region = 3\n[build]\n",
       {"primary_region should be a string and was dropped", kStopFirstNoHttp, kScale}},
      {"unsupported keys in their fixed order",
       "app = 'shop'\nfiles = []\nrestart = { policy = 'always' }\nswap_size_mb = 512\n"
       "console_command = '/bin/sh'\n[build]\n",
       {"console_command is not supported yet and was dropped",
        "swap_size_mb is not supported yet and was dropped",
        "restart is not supported yet and was dropped",
        "files is not supported yet and was dropped", kStopFirstNoHttp, kScale}},
      {"dropped sections",
       "app = 'shop'\n[experimental]\nauto_rollback = true\n[metrics]\nport = 9091\n"
       "[[statics]]\nguest_path = '/app/public'\n[build]\n",
       {"[[statics]] was dropped. Serve static files from the app itself.",
        "[metrics] was dropped. Quarn does not scrape Prometheus metrics yet.",
        "[experimental] was dropped. Its keys have no Quarn equivalent.", kStopFirstNoHttp,
        kScale}},
      {"unknown keys sorted, after every section and before the final step",
       "app = 'shop'\nzeta = 1\nalpha = 2\n[build]\nfoo = 1\n[deploy]\n"
       "release_command = 'bin/migrate'\n",
       {"unknown key build.foo was ignored",
        "deploy.release_command \"bin/migrate\" is not supported and was dropped. Run it from CI "
        "before quarn deploy.",
        "unknown key alpha was ignored", "unknown key zeta was ignored", kStopFirstNoHttp, kScale}},
      {"region before kill settings before unsupported keys",
       "swap_size_mb = 1\nkill_timeout = -1\napp = 'shop'\nprimary_region = 'ams'\n[build]\n",
       {"primary_region \"ams\" was dropped. Regions are chosen by placement.",
        "kill_timeout was dropped. -1 is negative",
        "swap_size_mb is not supported yet and was dropped", kStopFirstNoHttp, kScale}},
      {"a [processes] array is not a table",
       "app = 'shop'\nprocesses = []\n[build]\n",
       {"processes should be a table and was dropped", kStopFirstNoHttp, kScale}},
      {"env of the wrong type",
       "app = 'shop'\nenv = 'PORT=1'\n[build]\n",
       {"env should be a table and was dropped", kStopFirstNoHttp, kScale}},
      {"Fly's alias of [[vm]] is unknown",
       "app = 'shop'\n[[compute]]\nmemory = 512\n[build]\n",
       {"unknown key compute was ignored", kStopFirstNoHttp, kScale}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mustImport(c.toml).Warnings, c.warnings);
  }
}

// The value is trimmed, put in upper case and given the prefix SIG if it lacks one: ' int '
// becomes INT and then SIGINT, while 'sigterm' only changes case. None of these changes gives a
// warning.
TEST(ImportFly, KillSignal) {
  const std::pair<const char*, const char*> cases[] = {
      {"' int '", "SIGINT"},    {"'sigterm'", "SIGTERM"}, {"'SIGUSR1'", "SIGUSR1"},
      {"'Sigquit'", "SIGQUIT"}, {"'hup'", "SIGHUP"},      {"'kill'", "SIGKILL"},
  };
  for (auto [value, signal] : cases) {
    // The quotes are part of each value in the table, so the spaces in ' int ' reach the importer.
    FlyImport r = mustImport(std::string("app = 'shop'\nkill_signal = ") + value + "\n[build]\n");
    EXPECT_EQ(r.Config.stop.signal, signal) << value;
    EXPECT_EQ(r.Warnings, (Warnings{kStopFirstNoHttp, kScale})) << value;
  }
}

// A bare whole number is a count of seconds, and so is text made only of digits, with spaces
// around it or a plus sign in front. Zero keeps the default of 10 seconds and gives no warning;
// every other value that cannot be used keeps it too but is reported.
TEST(ImportFly, KillTimeout) {
  struct Case {
    std::string value;
    Duration timeout;
    Warnings before;  // warnings ahead of the strategy and scale sentences
  };
  // The messages tell apart where a value fails. '-5s' reads as a duration and is refused as
  // negative, while '-5' is not seen as a duration at all. A list is printed with spaces and
  // without quotes, so [1, 'x'] appears as [1 x]. In nanoseconds, 9223372037 seconds would exceed
  // 9223372036854775807, the largest signed 64-bit number, so the multiplication must be refused
  // before it overflows.
  const Case cases[] = {
      {"30", secs(30), {}},
      {"'30'", secs(30), {}},
      {"'30s'", secs(30), {}},
      {"' 45 '", secs(45), {}},
      {"'+5'", secs(5), {}},
      {"'1m30s'", secs(90), {}},
      {"0", secs(10), {}},
      {"-1", secs(10), {"kill_timeout was dropped. -1 is negative"}},
      {"1.5", secs(10), {"kill_timeout was dropped. 1.5 is not a duration like 30s"}},
      {"'-5s'", secs(10), {"kill_timeout was dropped. duration \"-5s\" must not be negative"}},
      {"'-5'", secs(10), {"kill_timeout was dropped. \"-5\" is not a duration like 30s or 5m"}},
      {"'5 m'", secs(10), {"kill_timeout was dropped. \"5 m\" is not a duration like 30s or 5m"}},
      {"true", secs(10), {"kill_timeout was dropped. true is not a duration like 30s"}},
      {"[1, 'x']", secs(10), {"kill_timeout was dropped. [1 x] is not a duration like 30s"}},
      {"1979-05-27", secs(10), {"kill_timeout was dropped. 1979-05-27 is not a duration like 30s"}},
      {"9223372037",
       secs(10),
       {"kill_timeout was dropped. 9223372037 seconds is too long for a duration"}},
  };
  for (const Case& c : cases) {
    FlyImport r = mustImport("app = 'shop'\nkill_timeout = " + c.value + "\n[build]\n");
    EXPECT_EQ(r.Config.stop.timeout, c.timeout) << c.value;
    Warnings want = c.before;
    want.insert(want.end(), {kStopFirstNoHttp, kScale});
    EXPECT_EQ(r.Warnings, want) << c.value;
  }
}

// No [build] section leaves the build unset, and an empty one means the file named Dockerfile. An
// image, a builder or buildpacks without a dockerfile also leave it unset, since nothing remains
// to build from. With a dockerfile beside them, only the dockerfile is kept.
TEST(ImportFly, Build) {
  // Starts after the name and value of the key, because builder and buildpacks share it.
  const std::string dockerfileOnly =
      " was dropped. quarn deploy builds with a Dockerfile only: add a Dockerfile and set "
      "build.dockerfile, or build the image elsewhere and deploy it with quarn deploy --image.";
  // Starts with the bracket that closes the list of secret names.
  const std::string secretsDropped =
      ") was dropped. quarn deploy cannot pass BuildKit secrets to docker build. Build the image "
      "in CI with the secrets and deploy it with quarn deploy --image.";
  // An empty want stands for a config without a build section, which is not the same as one that
  // names the default Dockerfile.
  struct Case {
    const char* name;
    std::string build;  // the text after "app = 'shop'"
    Warnings before;
    std::optional<Build> want;
  };
  // Build arguments become text whatever their TOML type: 8080 gives "8080" and 0.5 gives "0.5". A
  // list of secrets with a number in it is dropped as a whole, so the second warning has empty
  // brackets and does not name A. A dockerfile of the wrong type falls back to Dockerfile. The
  // image of the wrong type does not count as an image, so the build is kept in that case.
  const Case cases[] = {
      {"no section", "", {kNoBuild}, std::nullopt},
      {"not a table",
       "build = 'Dockerfile'",
       {"build should be a table and was dropped"},
       std::nullopt},
      {"empty section", "[build]", {}, build("Dockerfile")},
      {"dockerfile and args",
       "[build]\ndockerfile = 'docker/Dockerfile.web'\n"
       "[build.args]\nNODE = '20'\nPORT = 8080\nDEBUG = true\nRATIO = 0.5\n",
       {},
       build("docker/Dockerfile.web",
             {{"DEBUG", "true"}, {"NODE", "20"}, {"PORT", "8080"}, {"RATIO", "0.5"}})},
      {"image only",
       "[build]\nimage = 'nginx:1.25'",
       {"build.image \"nginx:1.25\" was dropped. Pass it with quarn deploy --image."},
       std::nullopt},
      {"image and a dockerfile",
       "[build]\nimage = 'x'\ndockerfile = 'Dockerfile.prod'",
       {"build.image \"x\" was dropped. Pass it with quarn deploy --image."},
       build("Dockerfile.prod")},
      {"buildpacks",
       "[build]\nbuildpacks = ['a', 'b']",
       {"build.buildpacks ([a b])" + dockerfileOnly},
       std::nullopt},
      {"builder before buildpacks, with a dockerfile",
       "[build]\nbuildpacks = []\nbuilder = 'paketobuildpacks/builder:base'\ndockerfile = 'D'",
       {"build.builder (paketobuildpacks/builder:base)" + dockerfileOnly,
        "build.buildpacks ([])" + dockerfileOnly},
       build("D")},
      {"build secrets",
       "[build]\nbuild-secrets = ['NPM_TOKEN', 'SENTRY']",
       {"build.build-secrets (NPM_TOKEN, SENTRY" + secretsDropped},
       build("Dockerfile")},
      {"build secrets with a number",
       "[build]\nbuild-secrets = ['A', 1]",
       {"build.build-secrets should be a list of strings and was dropped",
        "build.build-secrets (" + secretsDropped},
       build("Dockerfile")},
      {"build target and unknown keys",
       "[build]\nsettings = { a = 1 }\nbuild-target = 'prod'\nignorefile = '.dockerignore'",
       {"build.build-target \"prod\" was dropped. Quarn builds the last stage of the Dockerfile.",
        "unknown key build.ignorefile was ignored", "unknown key build.settings was ignored"},
       build("Dockerfile")},
      {"values of the wrong type",
       "[build]\ndockerfile = 1\nargs = 'x'\nimage = false",
       {"build.dockerfile should be a string and was dropped",
        "build.args should be a table and was dropped",
        "build.image should be a string and was dropped"},
       build("Dockerfile")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlyImport r = mustImport("app = 'shop'\n" + c.build + "\n");
    Warnings want = c.before;
    want.insert(want.end(), {kStopFirstNoHttp, kScale});
    EXPECT_EQ(r.Warnings, want);
    EXPECT_EQ(r.Config.build, c.want);
  }
}

// Every value is turned into text without a warning, even where the form changes: 1e6 becomes
// 1e+06, and a list loses its commas and quotes to become [a b]. A date keeps the form it has in
// the file.
TEST(ImportFly, EnvValuesBecomeText) {
  FlyImport r = mustImport(
      "app = 'shop'\n[build]\n[env]\nPORT = 8080\nDEBUG = true\nNAME = 'shop'\nRATE = 1e6\n"
      "LIST = ['a', 'b']\nWHEN = 2024-01-02\n");
  EXPECT_EQ(r.Config.env, (appconfig::StringMap{{"DEBUG", "true"},
                                                {"LIST", "[a b]"},
                                                {"NAME", "shop"},
                                                {"PORT", "8080"},
                                                {"RATE", "1e+06"},
                                                {"WHEN", "2024-01-02"}}));
  EXPECT_EQ(r.Warnings, (Warnings{kStopFirstNoHttp, kScale}));
  // An [env] section with no keys is the same as having none: an empty map and no failure.
  EXPECT_TRUE(mustImport("app = 'shop'\n[build]\n[env]\n").Config.env.empty());
}

// Some failures come from the importer itself, when the app name or the http port is missing. The
// others come from validating the finished config and carry a prefix that says so.
TEST(ImportFly, Failures) {
  struct Case {
    const char* name;
    std::string toml;
    std::string error;
  };
  // Also expected when app has a value that is not text, such as 5 or a table, or is an empty
  // string. All of these count as having no name.
  const std::string noApp =
      "fly.toml has no app name. Add app = \"<name>\" and run the import again";
  // The port must be a TOML integer. The text '8080' and the float 8080.0 are not converted, and
  // no type warning appears because the import fails.
  const std::string noPort =
      "http_service has no internal_port. Add internal_port = <port> and run the import again";
  // The signal 'terminate' goes through the same steps as a good one and reaches the validator as
  // SIGTERMINATE. In the last case '25h' is a readable duration, so it is not dropped, but it is
  // over the limit of 24h. The validator reports both broken rules in one error, separated by a
  // newline.
  const Case cases[] = {
      {"empty file", "", noApp},
      {"app is a number", "app = 5", noApp},
      {"app is empty", "app = ''\n[build]", noApp},
      {"app in a table", "[app]\nname = 'shop'", noApp},
      {"http_service without a port", "app = 'shop'\n[http_service]\nforce_https = true", noPort},
      {"http_service with a text port", "app = 'shop'\n[http_service]\ninternal_port = '8080'",
       noPort},
      {"http_service with a float port", "app = 'shop'\n[http_service]\ninternal_port = 8080.0",
       noPort},
      {"a signal that does not exist", "app = 'shop'\nkill_signal = 'terminate'",
       "the imported config is not valid: stop.signal \"SIGTERMINATE\" must be one of SIGTERM, "
       "SIGINT, SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, SIGKILL"},
      {"an app name that quarn refuses", "app = 'My_Shop'",
       "the imported config is not valid: app \"My_Shop\" must be lowercase letters, digits and "
       "hyphens, at most 63 characters"},
      {"every broken rule at once", "app = 'Shop'\nkill_timeout = '25h'",
       "the imported config is not valid: app \"Shop\" must be lowercase letters, digits and "
       "hyphens, at most 63 characters\nstop.timeout 25h0m0s must be at most 24h"},
  };
  for (const Case& c : cases) {
    Result<FlyImport> r = ImportFly(c.toml);
    ASSERT_FALSE(r.has_value()) << c.name;
    // Compared whole, so a change to the validator's wording also has to be made here.
    EXPECT_EQ(r.error().text(), c.error) << c.name;
  }
}

TEST(ImportFly, TomlErrorsAreWrapped) {
  Result<FlyImport> r = ImportFly("app = 'shop'\napp = 'again'\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text().starts_with("reading fly.toml: toml: line 2")) << r.error().text();
}

}  // namespace
}  // namespace quarn::flyimport
