/*
 * Checks how a command finds the app it works on: from the app flag, else from the `app` key of a
 * TOML file, else with an error that tells the user what to pass. The resolve cases run a small
 * command tree inside a temporary working directory, because the default quarn.toml is looked up
 * relative to it. The last test adds a settings environment and checks which missing piece is
 * reported first. The working directory belongs to the whole process, so these tests must not run
 * side by side in threads of one process.
 */
#include "cli/appflags.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli.h"
#include "cli/cli_fixture.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

using quarn::testing::CliFixture;
using quarn::testing::TempDir;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Runs `quarn status <args>` where status only resolves the app, inside a
// folder holding the given files.
class ResolveTest : public ::testing::Test {
 protected:
  // The old directory is kept for TearDown, which runs before the members are destroyed, so the
  // process has left the folder by the time `dir` goes away.
  void SetUp() override {
    before_ = fs::current_path();
    fs::current_path(dir.path());
  }
  void TearDown() override { fs::current_path(before_); }

  // The flags are added before execute, which parses `args` into them; the command body then
  // resolves the app from the parsed values. `app` starts as an error, so a run that never reaches
  // the body cannot pass for a success. The body returns success even when resolving fails: the
  // Status of execute covers parsing and dispatch only, and the resolve error travels in the
  // return value.
  Result<std::string> resolve(const std::vector<std::string>& args) {
    cmdline::Command root("quarn", "root");
    auto& status = root.addCommand(std::make_unique<cmdline::Command>("status", "Status"));
    AppFlags flags;
    flags.add(status);
    Result<std::string> app = fail(Error::plain("command did not run"));
    status.run = [&](cmdline::Command& self, const std::vector<std::string>&) -> Status {
      app = flags.resolve(self);
      return {};
    };
    std::vector<std::string> argv = {"status"};
    argv.insert(argv.end(), args.begin(), args.end());
    sys::Context ctx;
    Status st = root.execute(ctx, argv);
    EXPECT_TRUE(st) << st.error().text();
    return app;
  }

  TempDir dir;

 private:
  fs::path before_;
};

// An empty `error` means the case must succeed, and only then is `app` compared; `usage` is
// compared only for failures.
struct ResolveCase {
  std::string name;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  std::string app;    // when it succeeds
  std::string error;  // exact text, or a prefix when it ends in a space
  bool usage = false;
};

// The files are part of each claim. `not toml [` does not parse, so the first case passes only if
// -a keeps that file from mattering. The lenient case has a port of the wrong type and an unknown
// key, neither of which may stop `app` from being read. A missing default quarn.toml is a usage
// error, but a missing file named with --config is an ordinary one.
TEST_F(ResolveTest, Cases) {
  std::vector<ResolveCase> cases = {
      {"-a wins without reading", {{"quarn.toml", "not toml ["}}, {"-a", "web"}, "web", ""},
      {"--app wins over --config", {}, {"--app", "web", "--config", "missing.toml"}, "web", ""},
      {"lenient read of quarn.toml",
       {{"quarn.toml",
         "app = \"web\"\n[http]\nport = \"not a number\"\nunknown = 1\n[[mounts]]\nx = 1\n"}},
       {},
       "web",
       ""},
      {"--config names another file",
       {{"conf/api.toml", "app = 'api'\n"}, {"quarn.toml", "app = 'web'\n"}},
       {"--config", "conf/api.toml"},
       "api",
       ""},
      {"no quarn.toml",
       {},
       {},
       "",
       "no app given. Pass -a <app> or run in a directory that has quarn.toml",
       true},
      {"missing --config file",
       {{"quarn.toml", "app = 'web'\n"}},
       {"--config", "other.toml"},
       "",
       "config file other.toml does not exist. Check the path or pass -a <app>"},
      {"not TOML", {{"quarn.toml", "app = \n"}}, {}, "", "reading quarn.toml: toml: line 1, "},
      {"app is a number",
       {{"quarn.toml", "app = 5\n"}},
       {},
       "",
       "reading quarn.toml: toml: line 1: app must be a string, not an integer"},
      {"no app key",
       {{"quarn.toml", "[build]\ndockerfile = 'Dockerfile'\n"}},
       {},
       "",
       "quarn.toml has no app name. Add app = \"<name>\" or pass -a <app>"},
      {"empty app",
       {{"c.toml", "app = ''\n"}},
       {"--config", "c.toml"},
       "",
       "c.toml has no app name. Add app = \"<name>\" or pass -a <app>"},
      {"byte order mark",
       {{"quarn.toml",
         "\xEF\xBB\xBF"
         "app = 'web'\n"}},
       {},
       "web",
       ""},
      {"byte order mark after the start",
       {{"quarn.toml", "app = 'web'\n\xEF\xBB\xBF"}},
       {},
       "",
       "reading quarn.toml: toml: line 2: non-ASCII text outside a string or comment"},
      {"app only inside a table",
       {{"quarn.toml", "[x]\napp = 'web'\n"}},
       {},
       "",
       "quarn.toml has no app name. Add app = \"<name>\" or pass -a <app>"},
  };
  for (const ResolveCase& c : cases) {
    // The cases share one folder, so it is emptied first. Otherwise the quarn.toml of the --config
    // case would still be there for "no quarn.toml", which would then resolve to web.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      fs::remove_all(entry.path());
    for (const auto& [name, content] : c.files)
      dir.write(name, content);
    auto app = resolve(c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(app) << c.name << ": " << app.error().text();
      EXPECT_EQ(*app, c.app) << c.name;
      continue;
    }
    ASSERT_FALSE(app) << c.name;
    if (c.error.ends_with(" ")) {
      EXPECT_THAT(app.error().text(), StartsWith(c.error)) << c.name;
    } else {
      EXPECT_EQ(app.error().text(), c.error) << c.name;
    }
    EXPECT_EQ(app.error().isUsage(), c.usage) << c.name;
    if (c.usage) {
      EXPECT_EQ(app.error().usagePath(), "quarn status") << c.name;
    }
  }
}

// A directory with the name of the config file exists but cannot be read as one. It must not be
// taken for a missing file, which would give the usage error instead.
TEST_F(ResolveTest, UnreadableConfigIsAReadingError) {
  fs::create_directory(dir.path() / "quarn.toml");
  auto app = resolve({});
  ASSERT_FALSE(app);
  EXPECT_THAT(app.error().text(), StartsWith("reading quarn.toml: "));
  EXPECT_FALSE(app.error().isUsage());
}

// --detach comes from addDetach, not from add. The help is compared with its column padding, so a
// longer flag name or a new flag changes the expected text.
TEST(AppFlagsTest, FlagsAndHelp) {
  cmdline::Command root("quarn", "root");
  auto& restart = root.addCommand(std::make_unique<cmdline::Command>("restart", "Restart"));
  AppFlags flags;
  flags.add(restart);
  flags.addDetach(restart);
  restart.run = [](cmdline::Command&, const std::vector<std::string>&) -> Status { return {}; };
  sys::Context ctx;
  ASSERT_TRUE(root.execute(ctx, {"restart", "-a", "web", "--config", "c.toml", "--detach"}));
  EXPECT_EQ(flags.app, "web");
  EXPECT_EQ(flags.config, "c.toml");
  EXPECT_TRUE(flags.detach);
  EXPECT_NE(restart.help().find(
                "Flags:\n"
                "  -a, --app string      App name. Default: the app in quarn.toml\n"
                "      --config string   Config file to read the app name from. Default: "
                "quarn.toml\n"
                "      --detach          Start the deployment and return without waiting\n"
                "  -h, --help            help for restart\n"),
            std::string::npos)
      << restart.help();
}

// The base class moves into an empty folder, so a quarn.toml where the tests were started cannot
// supply an app.
class AppClientTest : public ResolveTest {
 protected:
  CliFixture fx;
  sys::StringInput in;
  sys::StringOutput out, err;
};

TEST_F(AppClientTest, TheMissingAppComesBeforeMissingSettings) {
  Env env = fx.env(in, out, err);
  cmdline::Command cmd("status", "Status");
  AppFlags flags;
  auto r = appClient(env, cmd, flags);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().isUsage());
  EXPECT_EQ(r.error().text(),
            "no app given. Pass -a <app> or run in a directory that has quarn.toml");

  // With the app known, the next gap shows: `fx` has neither variables nor a settings file.
  flags.app = "web";
  r = appClient(env, cmd, flags);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "no API URL is set. Run 'quarn auth login --api <url>' or set QUARN_API_URL");

  // `env` looks names up in `fx.vars` at the time of the call, so it sees these without being made
  // again. The client's base drops the trailing slash.
  fx.vars = {{"QUARN_API_URL", "https://a.example/"}, {"QUARN_TOKEN", "t"}};
  r = appClient(env, cmd, flags);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->first, "web");
  EXPECT_EQ(r->second.base(), "https://a.example");
}

}  // namespace
}  // namespace quarn::cli
