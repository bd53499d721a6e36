// fly.toml files from real projects: every one imports or fails with one of
// the importer's own errors, every result reads back strictly, and a few
// have their whole output written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "appconfig/decode.h"
#include "appconfig/flyimport/flyimport.h"
#include "appconfig/marshal.h"
#include "appconfig/validate.h"
#include "fixtures.h"

namespace quarn::flyimport {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Warnings = std::vector<std::string>;

// The build has to define this macro as the path of the test data. Every test below skips itself
// when the path is not a directory.
const fs::path kFolder = QUARN_FLY_TESTDATA;

// Binary mode hands the bytes to the importer as they are on disk, with no line ending translated.
// A file that cannot be opened gives an empty string rather than an error.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes the .toml files directly in the folder, not those in subfolders. A directory iterator
// promises no order, so the sort makes failures appear in the same order on each run.
std::vector<fs::path> flyFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kFolder)) {
    if (entry.path().extension() == ".toml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The list of errors an import may end with. The two missing-value errors are fixed sentences and
// are compared whole; the other three go on with details from the parser, the validator or a group
// name, so only their start is compared. A new kind of import error has to be added here, or the
// test over all files fails on it.
bool isImportError(const std::string& text) {
  return text.starts_with("reading fly.toml: ") ||
         text == "fly.toml has no app name. Add app = \"<name>\" and run the import again" ||
         text ==
             "http_service has no internal_port. Add internal_port = <port> and run the "
             "import again" ||
         text.starts_with("the imported config is not valid: ") ||
         text.starts_with("the config for process group \"");
}

// Writes the config as TOML, decodes that text and compares the result with the original, so a
// field lost or changed on the way shows up as a difference. The decoded config must then pass
// validation too. A failed ASSERT here leaves only this helper, and the calling test goes on.
void expectReadsBack(const appconfig::Config& cfg, const std::string& where) {
  std::string text = appconfig::Marshal(cfg);
  Result<appconfig::Config> back = appconfig::Decode(text);
  ASSERT_TRUE(back.has_value()) << where << ": " << back.error().text() << "\n" << text;
  EXPECT_EQ(*back, cfg) << where << "\n" << text;
  Status valid = appconfig::Validate(*back);
  EXPECT_TRUE(valid.has_value()) << where << ": " << (valid ? "" : valid.error().text());
}

// Makes no claim about which files import. A failure is accepted when its text is a known one, and
// a success has to meet the general rules below.
TEST(RealFiles, EachImportsAndReadsBackOrFailsWithAnImportError) {
  if (!fs::is_directory(kFolder)) GTEST_SKIP() << kFolder << " is absent";
  std::vector<fs::path> files = flyFiles();
  // An absent folder skips the test, but a folder without .toml files fails it, since the loop
  // would otherwise pass having checked nothing.
  ASSERT_FALSE(files.empty()) << kFolder;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    Result<FlyImport> r = ImportFly(readAll(file));
    if (!r) {
      EXPECT_TRUE(isImportError(r.error().text())) << name << ": " << r.error().text();
      continue;
    }
    // This has to be an ASSERT, because back() on an empty vector is undefined. Every successful
    // import has at least the scale sentence, and that sentence is the last one.
    ASSERT_FALSE(r->Warnings.empty()) << name;
    EXPECT_EQ(r->Warnings.back(), kScale) << name;
    for (const std::string& w : r->Warnings) {
      // The empty() test comes first so that back() is not called on an empty string.
      EXPECT_FALSE(w.empty() || w.back() == '\n') << name << ": " << w;
    }
    expectReadsBack(r->Config, name);
    EXPECT_TRUE(r->Config.compat.fly) << name;
    // Each split app is a complete config of its own and has to survive the same round trip as the
    // main one. None of them may hold mounts.
    for (const SplitApp& split : r->Split) {
      expectReadsBack(split.Config, name + " group " + split.Group);
      EXPECT_TRUE(split.Config.mounts.empty()) << name << " group " << split.Group;
    }
  }
}

// One file with its full expected result. The warnings and the split groups are compared in order,
// so both lists must follow the order in which the importer adds them.
struct Expected {
  std::string file;
  Warnings warnings;
  std::string toml;
  std::vector<std::pair<std::string, std::string>> split;  // group, TOML
};

// The shared ending of every expected output here whose strategy is stop-first, from [scale] to
// [compat]. Only the memory differs: 512mb, 256mb or 1gb in the cases below.
std::string stopFirstTail(std::string_view memory) {
  return "[scale]\ncount = 1\nmemory = '" + std::string(memory) +
         "'\n\n[deploy]\nstrategy = 'stop-first'\nwait_timeout = '5m0s'\n\n"
         "[stop]\nsignal = 'SIGTERM'\ntimeout = '10s'\n\n[compat]\nfly = true\n";
}

TEST(RealFiles, WholeOutputOfChosenFiles) {
  if (!fs::is_directory(kFolder)) GTEST_SKIP() << kFolder << " is absent";
  // The start-first counterpart, with memory fixed at 256mb. The bluegreen case needs 2gb and
  // therefore spells out its own ending.
  const std::string startFirstTail =
      "[scale]\ncount = 1\nmemory = '256mb'\n\n[deploy]\nstrategy = 'start-first'\n"
      "wait_timeout = '5m0s'\n\n[stop]\nsignal = 'SIGTERM'\ntimeout = '10s'\n\n"
      "[compat]\nfly = true\n";
  // The last case shows a split. Of three groups, "app" stays in the main config with the command
  // run-nginx, while foo and vpn become foo-foo and foo-vpn, which is the app name, a hyphen and
  // the group. Their strategy sentences carry the new app name in front and come after the main
  // app's sentence, still ahead of the scale sentence. The cron-manager case shows that a mount
  // leads to stop-first with a sentence of its own.
  const Expected cases[] = {
      {"003-superfly-flyctl.toml",
       {kNoBuild, "unknown key mount was ignored", kStopFirstNoHttp, kScale},
       "app = 'foo'\n\n" + stopFirstTail("512mb"),
       {}},
      {"017-lineageos-infra-fly-apps.toml",
       {"primary_region \"sea\" was dropped. Regions are chosen by placement.", kNoBuild,
        "[processes] has one group, \"fly\". Its command is the app's command.", kStopFirstNoHttp,
        kScale},
       "app = 'lineageos-buildkite'\ncommand = ['start', '--tags=queue=fly']\n\n"
       "[env]\nBUILDKITE_AGENT_NAME = 'fly-%hostname'\n\n" +
           stopFirstTail("256mb"),
       {}},
      {"021-fly-apps-bluegreen.toml",
       {"primary_region \"ord\" was dropped. Regions are chosen by placement.",
        "[metrics] was dropped. Quarn does not scrape Prometheus metrics yet.",
        "http_service.auto_stop_machines is not supported yet and was dropped",
        "http_service.auto_start_machines is not supported yet and was dropped",
        "http_service.min_machines_running is not supported yet and was dropped",
        "http_service.concurrency is not supported yet and was dropped",
        "vm.cpus = 1 was dropped. CPU limits are not supported yet.",
        "vm.cpu_kind is not supported yet and was dropped",
        "deploy.strategy \"bluegreen\" was changed to start-first, because Quarn has no "
        "bluegreen strategy. start-first starts each new instance and waits for its health "
        "check before it stops an old one, so two copies run for a moment. If the app must "
        "never run twice, for example because it runs cron jobs in process or holds the only "
        "connection to an outside service, set deploy.strategy = \"stop-first\".",
        kScale},
       "app = 'flybg'\n\n[build]\ndockerfile = 'Dockerfile'\n\n"
       "[env]\nPHX_HOST = 'flybg.fly.dev'\nPORT = '8080'\n\n"
       "[http]\nport = 8080\nforce_https = true\n\n"
       "[http.check]\npath = '/healthcheck'\ninterval = '15s'\ntimeout = '1s'\n"
       "grace_period = '2s'\n\n"
       "[scale]\ncount = 1\nmemory = '2gb'\n\n[deploy]\nstrategy = 'start-first'\n"
       "wait_timeout = '5m0s'\n\n[stop]\nsignal = 'SIGTERM'\ntimeout = '10s'\n\n"
       "[compat]\nfly = true\n",
       {}},
      {"028-fly-apps-cron-manager.toml",
       {"primary_region \"ord\" was dropped. Regions are chosen by placement.",
        volumeSentence("\"data\""), kNoBuild,
        "vm.cpus = 1 was dropped. CPU limits are not supported yet.",
        "vm.cpu_kind is not supported yet and was dropped", kStopFirstMount, kScale},
       "app = 'cron-manager'\n\n[[mounts]]\nsource = 'data'\ndestination = '/data'\n"
       "initial_size = '1gb'\n\n" +
           stopFirstTail("1gb"),
       {}},
      {"048-superfly-flyctl.toml",
       {"primary_region \"ord\" was dropped. Regions are chosen by placement.", kNoBuild,
        "services[0] is a raw udp service on internal port 9999 (public ) and was dropped. Raw "
        "TCP is version 0.3.",
        "services[1] is a raw tcp service on internal port 1111 (public ) and was dropped. Raw "
        "TCP is version 0.3.",
        "checks.listening is a tcp check, which is not supported yet. It was dropped.",
        "[processes] has 3 groups, but a Quarn app runs one command until process groups exist. "
        "quarn.toml runs \"app\", the group that serves the http service. The other groups "
        "become their own apps from the same image, env and build: \"foo\" as the app foo-foo, "
        "\"vpn\" as the app foo-vpn. Create and deploy each one with the commands printed "
        "below.",
        kStartFirstHttp, "foo-foo: " + kStopFirstNoHttp, "foo-vpn: " + kStopFirstNoHttp, kScale},
       "app = 'foo'\ncommand = ['run-nginx']\n\n[http]\nport = 8080\nforce_https = false\n\n" +
           startFirstTail,
       {{"foo", "app = 'foo-foo'\ncommand = ['keep', 'me', 'alive']\n\n" + stopFirstTail("256mb")},
        {"vpn", "app = 'foo-vpn'\ncommand = ['run-tailscale']\n\n" + stopFirstTail("256mb")}}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.file);
    FlyImport r = mustImport(readAll(kFolder / c.file));
    EXPECT_EQ(r.Warnings, c.warnings);
    // The text is compared whole, so the order of sections, the quoting and the blank lines matter
    // as well as the values. A change to the TOML writer can fail this test with the importer
    // untouched.
    EXPECT_EQ(appconfig::Marshal(r.Config), c.toml);
    // The sizes must agree before the loop below, which uses one index for both lists.
    ASSERT_EQ(r.Split.size(), c.split.size());
    for (size_t i = 0; i < c.split.size(); ++i) {
      EXPECT_EQ(r.Split[i].Group, c.split[i].first);
      EXPECT_EQ(appconfig::Marshal(r.Split[i].Config), c.split[i].second);
    }
  }
}

// Two ways in which a real file fails: it parses but has no app name, or the TOML reader refuses
// it.
TEST(RealFiles, ChosenFailures) {
  if (!fs::is_directory(kFolder)) GTEST_SKIP() << kFolder << " is absent";
  Result<FlyImport> noApp = ImportFly(readAll(kFolder / "013-fly-apps-postgres-flex.toml"));
  ASSERT_FALSE(noApp.has_value());
  EXPECT_EQ(noApp.error().text(),
            "fly.toml has no app name. Add app = \"<name>\" and run the import again");
  // A duplicate key under [env].
  Result<FlyImport> duplicate = ImportFly(readAll(kFolder / "059-datasektionen-haj.toml"));
  ASSERT_FALSE(duplicate.has_value());
  // Only the start is compared; the line number and the reader's own wording are left open.
  EXPECT_TRUE(duplicate.error().text().starts_with("reading fly.toml: toml: line "))
      << duplicate.error().text();
}

}  // namespace
}  // namespace quarn::flyimport
