// Process groups: which one the main app runs, the split apps made from the
// others, and what each of them inherits.
#include <gtest/gtest.h>

#include "appconfig/flyimport/flyimport.h"
#include "fixtures.h"

namespace quarn::flyimport {
namespace {

using appconfig::Build;
using appconfig::Check;
using appconfig::Duration;
using appconfig::HTTP;
using appconfig::Size;
using namespace testing;
using Warnings = std::vector<std::string>;
using Words = std::vector<std::string>;

// groups counts the main group too, so two groups leave one item. reason completes the sentence
// after the main group's name, and items is the finished list, joined with commas by the caller.
std::string summary(int groups, std::string main, std::string reason, std::string items) {
  return "[processes] has " + std::to_string(groups) +
         " groups, but a Quarn app runs one command until process groups exist. quarn.toml runs "
         "\"" +
         main + "\", " + reason +
         ". The other groups become their own apps from the same image, env and build: " + items +
         ". Create and deploy each one with the commands printed below.";
}

// The group named app is main although worker is written first. Warnings come in a fixed order:
// the summary, the main app's strategy, the split app's strategy under its name, then one scale
// sentence for the whole import.
TEST(Processes, AppIsFlysDefaultGroup) {
  FlyImport r = mustImport(R"(
app = 'shop'
[build]
dockerfile = 'Dockerfile.app'
[build.args]
A = '1'
[env]
X = 'y'
[processes]
worker = "bin/worker 'queue a'"
app = 'bin/server --port 8080'
)");
  EXPECT_EQ(r.Warnings,
            (Warnings{summary(2, "app", "Fly's default group", "\"worker\" as the app shop-worker"),
                      kStopFirstNoHttp, "shop-worker: " + kStopFirstNoHttp, kScale}));
  EXPECT_EQ(r.Config.command, (Words{"bin/server", "--port", "8080"}));
  ASSERT_EQ(r.Split.size(), 1u);
  const SplitApp& worker = r.Split[0];
  EXPECT_EQ(worker.Group, "worker");
  // Starting from the main config and changing two fields proves that the split app inherits the
  // rest, including fields added to Config later.
  appconfig::Config want = r.Config;
  want.app = "shop-worker";
  // The quotes in the command group words as a shell would, so 'queue a' stays one argument and
  // loses its quotes.
  want.command = {"bin/worker", "queue a"};
  EXPECT_EQ(worker.Config, want);
  // Compares with fixed values, because the check against want would also pass if both apps had
  // lost their build or env.
  EXPECT_EQ(worker.Config.build, build("Dockerfile.app", {{"A", "1"}}));
  EXPECT_EQ(worker.Config.env, (appconfig::StringMap{{"X", "y"}}));
}

// The http service picks the main group, and web is chosen although api sorts before it. The name
// ghost matches no group and is skipped without a warning. The api app keeps http and start-first,
// while worker gets no http and so becomes stop-first.
TEST(Processes, TheHttpGroupIsMainAndOnlyHttpGroupsGetHttp) {
  FlyImport r = mustImport(R"(
app = 'shop'
kill_signal = 'SIGINT'
[processes]
worker = 'bin/worker'
web = 'bin/web'
api = 'bin/api'
[http_service]
internal_port = 8080
force_https = true
processes = ['ghost', 'web', 'api']
[[http_service.checks]]
path = '/health'
)");
  EXPECT_EQ(r.Warnings,
            (Warnings{kNoBuild,
                      summary(3, "web", "the group that serves the http service",
                              "\"api\" as the app shop-api, \"worker\" as the app shop-worker"),
                      kStartFirstHttp, "shop-api: " + kStartFirstHttp,
                      "shop-worker: " + kStopFirstNoHttp, kScale}));
  // The input gives only the path of the check, so the interval, timeout and grace period here are
  // the importer's defaults.
  const HTTP http{.port = 8080,
                  .forceHttps = true,
                  .domains = {},
                  .check = Check{.path = "/health",
                                 .interval = Duration{15 * Duration::kSecond},
                                 .timeout = Duration{5 * Duration::kSecond},
                                 .gracePeriod = Duration{10 * Duration::kSecond}}};
  EXPECT_EQ(r.Config.command, (Words{"bin/web"}));
  EXPECT_EQ(r.Config.http, http);
  ASSERT_EQ(r.Split.size(), 2u);
  // Split apps are ordered by group name, not as written: the input lists worker before api.
  EXPECT_EQ(r.Split[0].Group, "api");
  EXPECT_EQ(r.Split[0].Config.app, "shop-api");
  EXPECT_EQ(r.Split[0].Config.http, http);
  EXPECT_EQ(r.Split[0].Config.deploy.strategy, "start-first");
  EXPECT_EQ(r.Split[1].Group, "worker");
  EXPECT_EQ(r.Split[1].Config.http, std::nullopt);
  EXPECT_EQ(r.Split[1].Config.deploy.strategy, "stop-first");
  // Settings outside http reach both split apps. The missing [build] carries over as well, so they
  // have no build either.
  for (const SplitApp& s : r.Split) {
    EXPECT_EQ(s.Config.stop.signal, "SIGINT") << s.Group;
    EXPECT_FALSE(s.Config.build.has_value()) << s.Group;
    EXPECT_TRUE(s.Config.compat.fly) << s.Group;
  }
}

// With neither an app group nor http, the first name in sorted order is main, so web comes before
// worker. Each [[vm]] entry sizes the group it names. The one for jobs matches nothing and is
// reported by its zero-based index, ahead of the summary.
TEST(Processes, MemoryPerGroupAndUnusedEntries) {
  FlyImport r = mustImport(R"(
app = 'shop'
[build]
[processes]
worker = 'bin/worker'
web = 'bin/web'
[[vm]]
processes = ['web']
memory = 1024
[[vm]]
processes = ['worker']
memory = '512mb'
[[vm]]
processes = ['jobs']
memory = 2048
)");
  EXPECT_EQ(
      r.Warnings,
      (Warnings{"vm[2] applies to process groups jobs, which the app does not have, so it "
                "was dropped",
                summary(2, "web", "the first group by name", "\"worker\" as the app shop-worker"),
                kStopFirstNoHttp, "shop-worker: " + kStopFirstNoHttp, kScale}));
  EXPECT_EQ(r.Config.scale.memory, Size{Size::kGB});
  ASSERT_EQ(r.Split.size(), 1u);
  EXPECT_EQ(r.Split[0].Config.scale.memory, Size{512 * Size::kMB});
}

// The entry without processes serves as a fallback wherever it stands. Here it is written last,
// yet app takes its 512mb while worker keeps its own 2gb.
TEST(Processes, AGroupWithoutItsOwnVmTakesTheGeneralOne) {
  FlyImport r = mustImport(R"(
app = 'shop'
[build]
[processes]
app = 'a'
worker = 'w'
[[vm]]
processes = ['worker']
memory = 2048
[[vm]]
memory = 512
)");
  EXPECT_EQ(r.Config.scale.memory, Size{512 * Size::kMB});
  ASSERT_EQ(r.Split.size(), 1u);
  EXPECT_EQ(r.Split[0].Config.scale.memory, Size{2 * Size::kGB});
  // The summary being first shows that neither [[vm]] entry was reported as dropped.
  EXPECT_EQ(r.Warnings.front(),
            summary(2, "app", "Fly's default group", "\"worker\" as the app shop-worker"));
}

// Both apps end up stop-first for different reasons: shop because of its volume, and shop-worker
// because it serves no http. Copying the mount to the worker would let two apps write one volume.
TEST(Processes, TheVolumeStaysWithTheMainApp) {
  FlyImport r = mustImport(R"(
app = 'shop'
[build]
[[mounts]]
source = 'data'
destination = '/data'
[processes]
app = 'bin/server'
worker = 'bin/worker'
)");
  EXPECT_EQ(r.Warnings,
            (Warnings{volumeSentence("\"data\""),
                      summary(2, "app", "Fly's default group", "\"worker\" as the app shop-worker"),
                      "The volume \"data\" stays with shop. The other process group apps get no "
                      "volume, because two apps must never write one volume.",
                      kStopFirstMount, "shop-worker: " + kStopFirstNoHttp, kScale}));
  ASSERT_EQ(r.Split.size(), 1u);
  EXPECT_TRUE(r.Split[0].Config.mounts.empty());
  EXPECT_EQ(r.Config.mounts.size(), 1u);
}

// A group with a blank command or a value of the wrong type does not count. Only worker is left,
// so no app is split off and it becomes main without being called app. The double space in its
// command yields no empty argument.
TEST(Processes, OneGroupAndGroupsThatAreDropped) {
  FlyImport r = mustImport(R"(
app = 'shop'
[build]
[processes]
x = 5
web = '  '
worker = 'node  dist/worker.js'
)");
  EXPECT_EQ(r.Warnings,
            (Warnings{"processes.web has no command and was dropped",
                      "processes.x should be a string and was dropped",
                      "[processes] has one group, \"worker\". Its command is the app's command.",
                      kStopFirstNoHttp, kScale}));
  EXPECT_EQ(r.Config.command, (Words{"node", "dist/worker.js"}));
  EXPECT_TRUE(r.Split.empty());
}

// The && needs a shell, so the whole text is handed to sh -c as one argument instead of being
// split into words.
TEST(Processes, OneGroupThatServesHttpNeedsNoReason) {
  FlyImport r = mustImport(R"(
app = 'shop'
[build]
[processes]
web = 'npm start && npm run worker'
[http_service]
internal_port = 3000
processes = ['web']
)");
  EXPECT_EQ(r.Warnings,
            (Warnings{"[processes] has one group, \"web\". Its command is the app's command.",
                      kStartFirstHttp, kScale}));
  EXPECT_EQ(r.Config.command, (Words{"sh", "-c", "npm start && npm run worker"}));
}

// A [[services]] entry with an http handler counts like [http_service] when the main group is
// chosen. It outranks the default group, so app is the one split off, as shop-app and without
// http.
TEST(Processes, AnHttpServicesEntryNamesTheHttpGroups) {
  FlyImport r = mustImport(R"(
app = 'shop'
[build]
[processes]
app = 'a'
web = 'w'
[[services]]
internal_port = 8080
processes = ['web']
[[services.ports]]
port = 443
handlers = ['tls', 'http']
)");
  ASSERT_EQ(r.Split.size(), 1u);
  EXPECT_EQ(r.Config.command, (Words{"w"}));
  EXPECT_EQ(r.Split[0].Group, "app");
  EXPECT_EQ(r.Split[0].Config.app, "shop-app");
  EXPECT_FALSE(r.Split[0].Config.http.has_value());
}

// The split app's name is built from the group name, and "--" leaves nothing after the joining
// hyphen, which gives "shop-". The main config is valid here, so the error must name the process
// group that caused the failure.
TEST(Processes, SplitAppsThatQuarnRefusesFailTheImport) {
  Result<FlyImport> r = ImportFly(R"(
app = 'shop'
[build]
[processes]
app = 'a'
'--' = 'b'
)");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(),
            "the config for process group \"--\" is not valid: app \"shop-\" must be lowercase "
            "letters, digits and hyphens, at most 63 characters");
}

}  // namespace
}  // namespace quarn::flyimport
