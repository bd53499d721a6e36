// quarn import run in-process in a temporary folder that is also the
// current directory: files written, streams, and what stops a write.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli.h"
#include "cli/env.h"
#include "e2e/temp_dir.h"
#include "sys/context.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

namespace fs = std::filesystem;
using quarn::testing::modeOf;
using quarn::testing::nativePath;
using quarn::testing::readWhole;
using quarn::testing::shownMode;
using quarn::testing::TempDir;

// Expected when fly.toml has no [build] table. An empty [build] is enough to avoid it, which is
// why some tests below count one warning fewer.
const std::string kNoBuild =
    "fly.toml has no [build] section, so quarn deploy can only deploy an image given with "
    "--image. To build with quarn deploy, add build.dockerfile and build.context to quarn.toml, "
    "as your flyctl command line gave them.";
// Given once for each app that serves no http; for a split-off app the text follows its name, as
// in "shop-worker: ".
const std::string kStopFirstNoHttp =
    "deploy.strategy is stop-first. The app serves no http, and Fly's rolling deploy replaces "
    "each machine in place, so the old instance stops before the new one starts, as on Fly.";
// Appears once per import, after the stop-first warnings, even when several apps are written.
const std::string kScale =
    "scale.count is 1, because fly.toml does not say how many machines Fly runs. Run fly scale "
    "show and set scale.count to match.";
// Names the imported file without its folder, so it also fits deploy/fly.toml. A file with another
// name gets that name in this line.
const std::string kMainHeader =
    "# Imported from fly.toml by quarn import. Set org, or pass --org when you create the "
    "app.\n\n";
// What follows the app and build parts in both the main file and a split-off one. Tests build the
// whole expected file from the header, their own middle part and this tail, so a change in layout
// has to be made here as well.
const std::string kStopFirstTail =
    "[scale]\ncount = 1\nmemory = '256mb'\n\n[deploy]\nstrategy = 'stop-first'\n"
    "wait_timeout = '5m0s'\n\n[stop]\nsignal = 'SIGTERM'\ntimeout = '10s'\n\n"
    "[compat]\nfly = true\n";

// A worker next to the main group; the main app builds from a Dockerfile.
const std::string kTwoGroups =
    "app = 'shop'\n[build]\n[processes]\napp = 'bin/server'\nworker = 'bin/worker'\n";

// What one command run leaves behind: exit status and both streams, copied out so they outlive the
// run.
struct Ran {
  int status;
  std::string out, err;
};

// Moves the process into a fresh temporary folder, so relative paths in the tests and in the
// command mean the same place. The current directory belongs to the whole process, so these tests
// cannot run side by side in threads.
class ImportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    fs::current_path(dir.path());
  }
  // Runs before dir is destroyed. The process has to leave the folder first, because Windows does
  // not remove a folder that is a current directory.
  void TearDown() override { fs::current_path(saved_); }

  // Runs the command in-process with new streams for each call, so output from two runs never
  // mixes. The pointers in env refer to locals here, which live until the texts have been copied
  // into the result.
  Ran run(const std::vector<std::string>& args) {
    sys::StringInput in;
    sys::StringOutput out, err;
    Env env;
    env.Stdin = &in;
    env.Stdout = &out;
    env.Stderr = &err;
    // Every variable reads as empty, so the settings of the machine running the tests have no
    // influence.
    env.Getenv = [](std::string_view) { return std::string(); };
    sys::Context ctx;
    int status = cli::Run(ctx, env, args);
    return {status, out.str(), err.str()};
  }

  TempDir dir;

 private:
  fs::path saved_;
};

TEST_F(ImportCommand, WritesQuarnTomlThenWarnsAndCounts) {
  dir.write("fly.toml", "app = 'shop'\n");
  Ran r = run({"import"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readWhole("quarn.toml"), kMainHeader + "app = 'shop'\n\n" + kStopFirstTail);
  EXPECT_EQ(modeOf("quarn.toml"), shownMode(0644));
  // Warnings go to stderr and the summary to stdout, so either stream can be redirected alone. The
  // count in the summary, 3, matches the three lines here.
  EXPECT_EQ(r.err, "warning: " + kNoBuild + "\nwarning: " + kStopFirstNoHttp +
                       "\nwarning: " + kScale + "\n");
  EXPECT_EQ(r.out, "Wrote quarn.toml with 3 warnings\n");
}

TEST_F(ImportCommand, APathWithDotAndAFileNamedOtherwise) {
  // The empty [build] drops the build warning and leaves two. The result is still called
  // quarn.toml, whatever the input is called.
  dir.write("fly.production.toml", "app = 'shop'\n[build]\n");
  Ran r = run({"import", "./fly.production.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wrote quarn.toml with 2 warnings\n");
  EXPECT_TRUE(readWhole("quarn.toml")
                  .starts_with("# Imported from fly.production.toml by quarn import. Set org, or "
                               "pass --org when you create the app.\n\napp = 'shop'\n"));
}

TEST_F(ImportCommand, FailuresWriteNothing) {
  // A name that is not a string is reported like a missing one.
  dir.write("bad/fly.toml", "app = 5\n");
  dir.write("slash/fly.toml", "app = 'shop'\n[processes]\napp = 'a'\n'x/y' = 'b'\n");
  // After C++ unescaping the file holds "x\\y", which TOML reads as x, one backslash, y. The error
  // quotes the name and escapes it again, so the backslash appears doubled there.
  dir.write("backslash/fly.toml", "app = 'shop'\n[processes]\napp = 'a'\n\"x\\\\y\" = 'b'\n");
  // Not "nul", which names the null device on Windows.
  dir.write("nulchar/fly.toml", "app = 'shop'\n[processes]\napp = 'a'\n\"x\\u0000y\" = 'b'\n");
  // A folder in place of the file: it exists, so the answer must be a reading error and not "does
  // not exist".
  fs::create_directories("folder/fly.toml");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 1 stands for an import that failed, 2 for a wrong command line, which also gets the
  // hint about --help.
  const Case cases[] = {
      {{"import"}, 1, "Error: fly.toml does not exist. Pass the path to a fly.toml\n"},
      {{"import", "nowhere/fly.toml"},
       1,
       "Error: nowhere/fly.toml does not exist. Pass the path to a fly.toml\n"},
      {{"import", "bad/fly.toml"},
       1,
       "Error: importing bad/fly.toml: fly.toml has no app name. Add app = \"<name>\" and run "
       "the import again\n"},
      {{"import", "slash/fly.toml"},
       1,
       "Error: process group \"x/y\" cannot name a file beside fly.toml: its name has a slash, "
       "a backslash or a NUL character. Rename the group and run the import again\n"},
      {{"import", "backslash/fly.toml"},
       1,
       "Error: process group \"x\\\\y\" cannot name a file beside fly.toml: its name has a "
       "slash, a backslash or a NUL character. Rename the group and run the import again\n"},
      {{"import", "nulchar/fly.toml"},
       1,
       "Error: process group \"x\\x00y\" cannot name a file beside fly.toml: its name has a "
       "slash, a backslash or a NUL character. Rename the group and run the import again\n"},
      {{"import", "a", "b"},
       2,
       "Error: accepts at most 1 arg(s), received 2\nRun 'quarn import --help' for usage.\n"},
  };
  for (const Case& c : cases) {
    Ran r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
  }
  // Kept out of the table because the end of this message comes from the system, so just its start
  // can be compared.
  Ran unreadable = run({"import", "folder/fly.toml"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_TRUE(unreadable.err.starts_with("Error: reading folder/fly.toml: ")) << unreadable.err;
  // Group files are named quarn.<group>.toml, so looking for the prefix finds a half-done split as
  // well as a stray quarn.toml.
  for (const char* sub : {".", "bad", "slash", "backslash", "nulchar", "folder"}) {
    for (const auto& entry : fs::directory_iterator(sub)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("quarn")) << entry.path();
    }
  }
}

TEST_F(ImportCommand, AnyExistingTargetStopsEveryWriteWithoutForce) {
  dir.write("fly.toml", kTwoGroups);
  // Of the two files to write, the second exists and the first does not. Checking each target just
  // before writing it would leave a new quarn.toml behind, so all targets must be checked before
  // the first write.
  dir.write("quarn.worker.toml", "old\n");
  Ran r = run({"import"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: quarn.worker.toml already exists. Pass --force to overwrite it\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists("quarn.toml"));
  EXPECT_EQ(readWhole("quarn.worker.toml"), "old\n");
}

// A link that leads nowhere still names a file of the user's: writing would
// create it wherever the link points.
TEST_F(ImportCommand, ADanglingLinkIsAnExistingTarget) {
  dir.write("fly.toml", "app = 'shop'\n");
  if (!quarn::testing::makeSymlink("elsewhere/quarn.toml", "quarn.toml")) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  // fs::exists follows links and says false for this one, so the refusal depends on looking at the
  // link itself.
  Ran r = run({"import"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: quarn.toml already exists. Pass --force to overwrite it\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::is_symlink("quarn.toml"));
  EXPECT_EQ(fs::read_symlink("quarn.toml"), "elsewhere/quarn.toml");
  EXPECT_FALSE(fs::exists("elsewhere"));
}

TEST_F(ImportCommand, ForceReplacesFilesWhole) {
  dir.write("fly.toml", "app = 'shop'\n[build]\n");
  // Much longer than the new content. Writing over the start without cutting the file would leave
  // a run of # at the end, and the comparison below would fail.
  const std::string old = "# my notes\napp = 'other'\n" + std::string(4000, '#') + "\n";
  dir.write("quarn.toml", old);
  // Narrower than the mode expected afterwards: a forced import sets 0644 and does not keep the
  // old permissions.
  fs::permissions("quarn.toml", fs::perms(0600));
  Ran r = run({"import", "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The empty [build] becomes an explicit dockerfile entry with the default name.
  EXPECT_EQ(
      readWhole("quarn.toml"),
      kMainHeader + "app = 'shop'\n\n[build]\ndockerfile = 'Dockerfile'\n\n" + kStopFirstTail);
  EXPECT_EQ(modeOf("quarn.toml"), shownMode(0644));
}

TEST_F(ImportCommand, SplitAppsFromAFlyTomlInAnotherFolder) {
  dir.write("deploy/fly.toml", kTwoGroups);
  Ran r = run({"import", "deploy/fly.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string summary =
      "[processes] has 2 groups, but a Quarn app runs one command until process groups exist. "
      "quarn.toml runs \"app\", Fly's default group. The other groups become their own apps from "
      "the same image, env and build: \"worker\" as the app shop-worker. Create and deploy each "
      "one with the commands printed below.";
  // The order is fixed: the split first, then the stop-first warning for each app, then the scale
  // warning. That makes the 4 in the summary, which covers the whole import and stands on the
  // first "Wrote" line.
  EXPECT_EQ(r.err, "warning: " + summary + "\nwarning: " + kStopFirstNoHttp +
                       "\nwarning: shop-worker: " + kStopFirstNoHttp + "\nwarning: " + kScale +
                       "\n");
  // The "Wrote" lines use the system's separator through nativePath, while the command to copy
  // keeps the forward slash as typed. The app name joins the old name and the group: shop and
  // worker give shop-worker.
  EXPECT_EQ(
      r.out,
      "Wrote " + nativePath("deploy/quarn.toml") + " with 4 warnings\n" + "Wrote " +
          nativePath("deploy/quarn.worker.toml") +
          " for process group \"worker\", the app shop-worker\n"
          "\n"
          "Fly ran these process groups inside shop. On Quarn each is its own app. Before the "
          "first deploy, run for each:\n"
          "\n"
          "  quarn apps create shop-worker --org <org>\n"
          "  quarn secrets set -a shop-worker NAME=VALUE ...\n"
          "  quarn deploy --config deploy/quarn.worker.toml\n"
          "\n"
          "Give each app the secrets its group needs. fly secrets list -a shop shows their "
          "names.\n");
  const std::string build = "[build]\ndockerfile = 'Dockerfile'\n\n";
  // Files land beside fly.toml and not in the current directory. Both apps repeat the same build
  // part, and each takes its command from its own group.
  EXPECT_EQ(readWhole("deploy/quarn.toml"),
            kMainHeader + "app = 'shop'\ncommand = ['bin/server']\n\n" + build + kStopFirstTail);
  EXPECT_EQ(readWhole("deploy/quarn.worker.toml"),
            "# Process group \"worker\" of shop, imported from fly.toml by quarn import. It runs "
            "as its own app\n# from the same image. Set org, or pass --org when you create the "
            "app.\n\napp = 'shop-worker'\ncommand = ['bin/worker']\n\n" +
                build + kStopFirstTail);
  EXPECT_EQ(modeOf("deploy/quarn.worker.toml"), shownMode(0644));
}

TEST_F(ImportCommand, ADockerfileFoundOnlyFromTheCurrentDirectory) {
  // Lies in the current directory, and deploy/ has none. Read from deploy/quarn.toml the plain
  // name would miss it, so the import goes one level up: context '..' and dockerfile
  // '../Dockerfile'.
  dir.write("Dockerfile", "FROM scratch\n");
  dir.write("deploy/fly.toml", kTwoGroups);
  Ran r = run({"import", "deploy/fly.toml"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string sentence =
      "build.dockerfile is relative to the current directory; set build.context = \"..\" and "
      "build.dockerfile = \"../Dockerfile\", which are relative to quarn.toml";
  EXPECT_TRUE(r.err.ends_with("warning: " + kScale + "\nwarning: " + sentence + "\n")) << r.err;
  // Four warnings come from splitting the same two groups, the fifth from the changed build path.
  EXPECT_TRUE(r.out.starts_with("Wrote " + nativePath("deploy/quarn.toml") + " with 5 warnings\n"))
      << r.out;
  const std::string build = "[build]\ndockerfile = '../Dockerfile'\ncontext = '..'\n\n";
  EXPECT_NE(readWhole("deploy/quarn.toml").find(build), std::string::npos);
  EXPECT_NE(readWhole("deploy/quarn.worker.toml").find(build), std::string::npos);
  // The first and the last match are the same one, so the sentence appears once although both
  // files received the new paths.
  EXPECT_EQ(r.err.find("build.dockerfile is relative"),
            r.err.rfind("build.dockerfile is relative"));
}

TEST_F(ImportCommand, BuildPathsStayWhenTheyAlreadyWorkOrNothingIsFound) {
  struct Case {
    const char* name;
    std::string fly, dockerfile;  // where the Dockerfile is written; empty: nowhere
    // A single path, passed as the one argument after "import".
    std::string args;
    std::string build;
  };
  const Case cases[] = {
      {"beside fly.toml in the current directory", "fly.toml", "Dockerfile", "fly.toml",
       "[build]\ndockerfile = 'Dockerfile'\n"},
      {"beside a fly.toml in another folder", "sub/fly.toml", "sub/Dockerfile", "sub/fly.toml",
       "[build]\ndockerfile = 'Dockerfile'\n"},
      {"nowhere", "sub/fly.toml", "", "sub/fly.toml", "[build]\ndockerfile = 'Dockerfile'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so a Dockerfile from one case cannot be found by the next.
    TempDir case_dir;
    fs::current_path(case_dir.path());
    case_dir.write(c.fly, "app = 'shop'\n[build]\n");
    if (!c.dockerfile.empty()) case_dir.write(c.dockerfile, "FROM scratch\n");
    Ran r = run({"import", c.args});
    EXPECT_EQ(r.status, 0) << r.err;
    // In the first two cases the Dockerfile sits beside fly.toml, so the default name already
    // works from there. In the third there is nothing to point to, so the path stays and no
    // warning claims otherwise.
    EXPECT_EQ(r.err.find("build.dockerfile is relative"), std::string::npos) << r.err;
    // For a plain "fly.toml" the parent path is empty, which leaves "quarn.toml" in the current
    // directory.
    fs::path written = fs::path(c.fly).parent_path() / "quarn.toml";
    EXPECT_NE(readWhole(written.string()).find(c.build), std::string::npos);
    // Has to happen before case_dir goes out of scope, for the same reason as in TearDown.
    fs::current_path(dir.path());
  }
}

TEST_F(ImportCommand, AFailedWriteKeepsEarlierFilesAndPrintsNoWarnings) {
  dir.write("fly.toml", kTwoGroups);
  // A folder with something in it cannot be replaced by a file. --force gets past the check for
  // existing targets, so the failure comes during the second write.
  fs::create_directories("quarn.worker.toml/inside");
  Ran r = run({"import", "--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: writing quarn.worker.toml: ")) << r.err;
  // Warnings wait until every file is written; after a failure they would describe an import that
  // did not finish.
  EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  // The main file is written first and is not rolled back when a later one fails.
  EXPECT_TRUE(readWhole("quarn.toml").starts_with(kMainHeader));
}

TEST_F(ImportCommand, Help) {
  Ran r = run({"import", "--help"});
  EXPECT_EQ(r.status, 0);
  // Help that was asked for goes to stdout with status 0. The text is compared in full, blanks
  // included: --force has no short letter, so six spaces stand where "  -h, " does in the next
  // line.
  EXPECT_EQ(r.out,
            "Reads a fly.toml (default ./fly.toml) and writes quarn.toml next to it. Every\n"
            "setting that was dropped or changed is printed as a warning. Read them before\n"
            "you deploy.\n"
            "\n"
            "A Quarn app runs one command. When fly.toml has several [processes] groups,\n"
            "quarn.toml runs the group that serves http, and each other group is written to\n"
            "quarn.<group>.toml as its own app, with the commands to create and deploy it.\n"
            "\n"
            "Usage:\n"
            "  quarn import [path/to/fly.toml] [flags]\n"
            "\n"
            "Flags:\n"
            "      --force   Overwrite an existing quarn.toml\n"
            "  -h, --help    help for import\n");
}

}  // namespace
}  // namespace quarn::cli
