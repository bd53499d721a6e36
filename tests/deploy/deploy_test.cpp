/*
 * Runs the deploy command in process and checks its exit status, its two output streams, the child
 * processes it starts and the requests it sends. A test writes a config into the fixture's
 * directory, sets up server answers and process replies, and only then calls run, because the
 * command reads them while it runs. The tests follow the order of the command itself: flag and
 * config checks, settings, the registry query, the git tag, docker login, build and push, then the
 * creation of the deployment and its outcome. Loops over several cases mostly build a new fixture
 * for each one, so that recorded calls and requests do not mix.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "deploy/deploy_fixture.h"

namespace quarn::cli {
namespace {

using quarn::testing::DeployFixture;
using quarn::testing::FakeExec;
using quarn::testing::nativePath;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The smallest config used here that is valid on its own. It has no [build] section, so a deploy
// with it needs --image.
const char* kConfig = "app = 'web'\n\n[http]\nport = 8080\n";

class DeployTest : public ::testing::Test {
 protected:
  DeployFixture fx;
  // Writes the config into the fixture's directory and returns its path, ready to pass to
  // --config. A second call writes to the same file name.
  std::string config(const std::string& text = kConfig) { return fx.dir.write("quarn.toml", text); }

  // The creation answer is already "succeeded", so the command has nothing to wait for. The app
  // answer supplies the hostname for the closing line.
  void answerSuccess() {
    fx.server.answerJSON("POST", "/v1/apps/web/deployments", 201,
                         DeployFixture::deploymentJSON("succeeded"));
    fx.server.answerJSON("GET", "/v1/apps/web", 200,
                         R"({"id":"a1","name":"web","org":"acme","hostname":"web.apps.test"})");
  }

  // Returns the parsed body of the first creation request for app web. When there is none,
  // ADD_FAILURE marks the test as failed but does not stop it, and the caller goes on with a null
  // JSON value.
  nlohmann::json createBody() {
    for (const auto& r : fx.server.requests()) {
      if (r.method == "POST" && r.path == "/v1/apps/web/deployments") {
        return nlohmann::json::parse(r.body);
      }
    }
    ADD_FAILURE() << "no deployment was created";
    return {};
  }
};

// One bad config or command line with the exact error it must give. In err, $PATH stands for the
// config path, which is known only when the test runs.
struct ConfigErrorCase {
  std::string name;
  std::string file;  // empty: no file
  std::vector<std::string> flags;
  int status;
  std::string err;
};

class DeployConfigErrors : public ::testing::TestWithParam<ConfigErrorCase> {};

TEST_P(DeployConfigErrors, AreFoundBeforeAnySettingIsRead) {
  const ConfigErrorCase& c = GetParam();
  DeployFixture fx;
  fx.vars.clear();  // no settings at all: a config error must come first
  // The path is passed to --config even when no file is written, which is what the "missing" case
  // relies on.
  std::string path = fx.dir.file("quarn.toml");
  if (!c.file.empty()) fx.dir.write("quarn.toml", c.file);
  std::vector<std::string> args = {"deploy", "--config", path, "--image", "img"};
  // The flags of the case come last, so "extra" in the positional case follows a command line that
  // is otherwise complete.
  args.insert(args.end(), c.flags.begin(), c.flags.end());
  auto r = fx.run(args);
  EXPECT_EQ(r.status, c.status);
  std::string err = c.err;
  // Puts the real path in place of each $PATH. The search starts again from the front every time,
  // so it ends only if the path itself does not contain that marker.
  for (size_t at; (at = err.find("$PATH")) != std::string::npos;)
    err.replace(at, 5, path);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fx.exec.calls.empty());
}

// A fault in the file or in the merged config exits with 1, while a fault in the command line
// exits with 2 and adds the usage hint. "strategyWithMount" shows the border: start-first is a
// valid flag value, but it clashes with the [[mounts]] section, so the config is blamed and the
// status is 1. The "invalid" case has three faults, and they are reported together, one per line,
// rather than stopping at the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeployConfigErrors,
    ::testing::Values(
        ConfigErrorCase{"missing",
                        "",
                        {},
                        1,
                        "Error: config file $PATH does not exist. Run in a directory that has "
                        "quarn.toml or pass --config\n"},
        ConfigErrorCase{"invalid",
                        "[http]\nport = 0\n[stop]\nsignal = 'TERM'\n",
                        {},
                        1,
                        "Error: $PATH is not valid: app is missing: add app = \"name\" to the "
                        "config, or pass --app to quarn deploy\nhttp.port 0 must be between 1 "
                        "and 65535\nstop.signal \"TERM\" must be one of SIGTERM, SIGINT, "
                        "SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, SIGKILL\n"},
        ConfigErrorCase{"badApp",
                        kConfig,
                        {"--app", "Web"},
                        2,
                        "Error: --app \"Web\" must be lowercase letters, digits and hyphens, at "
                        "most 63 characters\nRun 'quarn deploy --help' for usage.\n"},
        ConfigErrorCase{"emptyApp",
                        kConfig,
                        {"--app="},
                        2,
                        "Error: --app \"\" must be lowercase letters, digits and hyphens, at most "
                        "63 characters\nRun 'quarn deploy --help' for usage.\n"},
        ConfigErrorCase{"strategy",
                        kConfig,
                        {"--strategy", "rolling"},
                        2,
                        "Error: --strategy \"rolling\" must be start-first, stop-first or "
                        "immediate\nRun 'quarn deploy --help' for usage.\n"},
        ConfigErrorCase{"zeroWait",
                        kConfig,
                        {"--wait-timeout", "0s"},
                        2,
                        "Error: --wait-timeout must be more than zero\nRun 'quarn deploy --help' "
                        "for usage.\n"},
        ConfigErrorCase{"negativeWait",
                        kConfig,
                        {"--wait-timeout", "-1m"},
                        2,
                        "Error: --wait-timeout must be more than zero\nRun 'quarn deploy --help' "
                        "for usage.\n"},
        ConfigErrorCase{"buildArgWithoutValue",
                        kConfig,
                        {"--build-arg", "FOO"},
                        2,
                        "Error: --build-arg \"FOO\" must be written K=V\nRun 'quarn deploy "
                        "--help' for usage.\n"},
        ConfigErrorCase{"buildArgWithoutName",
                        kConfig,
                        {"--build-arg", "=x"},
                        2,
                        "Error: --build-arg \"=x\" must be written K=V\nRun 'quarn deploy --help' "
                        "for usage.\n"},
        ConfigErrorCase{"strategyWithMount",
                        "app = 'web'\n[[mounts]]\nsource = 'data'\ndestination = '/data'\n",
                        {"--strategy", "start-first"},
                        1,
                        "Error: $PATH is not valid: deploy.strategy \"start-first\" cannot be used "
                        "with [[mounts]]: two instances must never write one volume, so use "
                        "stop-first\n"},
        ConfigErrorCase{"positional",
                        kConfig,
                        {"extra"},
                        2,
                        "Error: unknown command \"extra\" for \"quarn deploy\"\nRun 'quarn deploy "
                        "--help' for usage.\n"}),
    [](const auto& param) { return param.param.name; });

TEST_F(DeployTest, NoConfigInTheCurrentDirectory) {
  // The working directory belongs to the whole process, so it is put back straight after the run,
  // before the checks; otherwise later tests would start in this fixture's directory.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(fx.dir.path());
  auto r = fx.run({"deploy"});
  std::filesystem::current_path(cwd);
  // Without --config the error names the bare file quarn.toml, not a full path.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: config file quarn.toml does not exist. Run in a directory that has quarn.toml "
            "or pass --config\n");
}

TEST_F(DeployTest, MissingSettingsAreReportedAfterTheConfigIsChecked) {
  // With a valid config and no settings, the next thing to fail is the API URL. Together with
  // DeployConfigErrors this fixes the order of the two checks.
  fx.vars.clear();
  auto r = fx.run({"deploy", "--config", config(), "--image", "img"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: no API URL is set. Run 'quarn auth login --api <url>' or set QUARN_API_URL\n");
}

TEST_F(DeployTest, GivenImageSkipsEveryBuildStepAndSendsTheWholeConfig) {
  answerSuccess();
  auto r = fx.run({"deploy", "--config", config(), "--image", "reg.test/web:v1", "--app", "web",
                   "--wait-timeout", "15m"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With --image there is nothing to tag, build or push, so neither git nor docker may run.
  EXPECT_TRUE(fx.exec.calls.empty());
  nlohmann::json body = createBody();
  EXPECT_EQ(body["image"], "reg.test/web:v1");
  EXPECT_EQ(body["config"]["app"], "web");
  // The flag's 15m is merged into the config that is sent and written out in full as 15m0s.
  EXPECT_EQ(body["config"]["deploy"]["wait_timeout"], "15m0s");
  // Neither the file nor the flags set a memory size, so 256mb is a default filled in before
  // sending.
  EXPECT_EQ(body["config"]["scale"]["memory"], "256mb");
  // The builds in this file take the registry name from /v1/info. An image given by hand already
  // carries its registry, so the query must not be made.
  for (const auto& req : fx.server.requests())
    EXPECT_NE(req.path, "/v1/info");
  // Takes the first line with its newline: find gives the index of the newline, and adding 1 keeps
  // it in the result.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "Deploying reg.test/web:v1 as release v3 (deployment d-9)\n");
  // The event comes from deploymentJSON. Its line starts with a time, which this check leaves out.
  EXPECT_THAT(r.out, HasSubstr("  pulling\n"));
  EXPECT_THAT(r.out, ::testing::EndsWith("Deployed web release v3. Open https://web.apps.test\n"));
}

TEST_F(DeployTest, ConfigWithoutAppTakesTheAppFlag) {
  fx.server.answerJSON("POST", "/v1/apps/pr-42-web/deployments", 201,
                       DeployFixture::deploymentJSON("succeeded"));
  // The config names no app, so the flag must supply it, and the server answers only under that
  // name. The deployment answer still says "web", yet the closing line must say pr-42-web: the
  // name printed is the one asked for, not the one sent back.
  auto r = fx.run({"deploy", "--config", config("[http]\nport = 8080\n"), "--image", "img", "--app",
                   "pr-42-web"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The app lookup for the final line is not answered: the short form is printed.
  EXPECT_THAT(r.out, ::testing::EndsWith("Deployed pr-42-web release v3.\n"));
}

TEST_F(DeployTest, AppWithoutHostnameGetsTheShortFinalLine) {
  // An empty hostname and an absent one must be treated alike, or the closing line would offer a
  // link without a host.
  for (const char* app : {R"({"id":"a1","name":"web","org":"acme","hostname":""})",
                          R"({"id":"a1","name":"web","org":"acme"})"}) {
    fx.server.answerJSON("POST", "/v1/apps/web/deployments", 201,
                         DeployFixture::deploymentJSON("succeeded"));
    fx.server.answerJSON("GET", "/v1/apps/web", 200, app);
    auto r = fx.run({"deploy", "--config", config(), "--image", "img"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The last request must be the app lookup. This shows that the short line comes from the
    // missing hostname and not from a lookup that was skipped.
    EXPECT_EQ(fx.server.requests().back().path, "/v1/apps/web") << app;
    EXPECT_THAT(r.out, ::testing::EndsWith("  pulling\nDeployed web release v3.\n")) << app;
  }
}

TEST_F(DeployTest, DetachPrintsTwoLinesAndDoesNotWait) {
  fx.server.answerJSON("POST", "/v1/apps/web/deployments", 201,
                       DeployFixture::deploymentJSON("running"));
  // The answer says "running", so without --detach the command would go on to poll.
  auto r = fx.run({"deploy", "--config", config(), "--image", "img", "--detach"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Deploying img as release v3 (deployment d-9)\n"
            "Not waiting. Follow it with 'quarn status -a web'.\n");
  // The creation is the single request: no poll and no lookup of the app for a closing line.
  EXPECT_EQ(fx.server.requests().size(), 1u);
}

TEST_F(DeployTest, FailedDeploymentEndsWithThePlatformsReason) {
  // The release number 3 is the default and is given only to reach the message parameter. The
  // deployment is already failed when it is created, so the reason is reported without a poll.
  fx.server.answerJSON("POST", "/v1/apps/web/deployments", 201,
                       DeployFixture::deploymentJSON("failed", 3, "health check failed"));
  auto r = fx.run({"deploy", "--config", config(), "--image", "img"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: deployment d-9 failed: health check failed\n");
}

TEST_F(DeployTest, RefusedDeploymentIsTheApiError) {
  fx.server.answerJSON("POST", "/v1/apps/web/deployments", 404,
                       R"({"title":"Not Found","detail":"app web not found"})");
  auto r = fx.run({"deploy", "--config", config(), "--image", "img"});
  EXPECT_EQ(r.status, 1);
  // The text comes from the detail field and the number from the HTTP status; the title is not
  // shown.
  EXPECT_EQ(r.err, "Error: app web not found (HTTP 404)\n");
}

// B is set here and again by a flag in the test, and C only by a flag, so the merge of both
// sources can be seen.
const char* kBuildConfig =
    "app = 'web'\n\n[build]\ncontext = 'app'\n\n[build.args]\nA = '1'\nB = '2'\n";

TEST_F(DeployTest, BuildsAndPushesWithTheTokenOnStandardInput) {
  // The token ends in a space and a no-break space. Both must be gone by the time it reaches
  // docker login, so trimming has to cover more than ASCII blanks.
  fx.vars["QUARN_TOKEN"] = "tok-123 \u00a0";
  answerSuccess();
  fx.server.answerJSON("GET", "/v1/info", 200,
                       R"({"version":"1","app_domain":"apps.test","registry":"reg.test",)"
                       R"("caller":{"token_id":"t1","kind":"org","org":"acme"}})");
  // The commit comes with its newline, which must not get into the image tag. The empty status
  // output means a clean tree.
  fx.exec.replies["git rev-parse"] = {true, "abc1234\n"};
  fx.exec.replies["git status"] = {true, ""};
  // The config sits in a subdirectory that is not the working directory, so a path resolved
  // against the wrong one would show up below.
  std::string path = fx.dir.write("svc/quarn.toml", kBuildConfig);
  auto r = fx.run({"deploy", "--config", path, "--build-arg", "B=3", "--build-arg", "C=4"});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string svc = fx.dir.file("svc");
  // Two git calls, then docker login, build and push. This is an ASSERT because the indexes below
  // would run past the end of a shorter list.
  ASSERT_EQ(fx.exec.calls.size(), 5u);
  EXPECT_EQ(fx.exec.calls[0].dir, svc);
  EXPECT_THAT(fx.exec.calls[0].args, ElementsAre("rev-parse", "--short", "HEAD"));
  EXPECT_THAT(fx.exec.calls[1].args, ElementsAre("status", "--porcelain"));
  EXPECT_EQ(fx.exec.calls[2].program, "docker");
  EXPECT_THAT(fx.exec.calls[2].args,
              ElementsAre("login", "reg.test", "--username", "quarn", "--password-stdin"));
  // The token goes to docker on standard input, without the trailing blanks.
  EXPECT_EQ(fx.exec.calls[2].stdinText, "tok-123");
  // Arguments of a process can be read by others on many systems, for example in a process
  // listing, so the token must not appear in one.
  for (const auto& call : fx.exec.calls) {
    for (const auto& arg : call.args)
      EXPECT_THAT(arg, ::testing::Not(HasSubstr("tok-123")));
  }
  // The context "app" resolves to svc/app, and the Dockerfile, which the config does not name, is
  // looked for inside that context. Of the build arguments, A=1 stays from the file, the flag's
  // B=3 replaces B=2 in place, and C=4 is added after them. The context is the last argument.
  EXPECT_THAT(fx.exec.calls[3].args,
              ElementsAre("build", "-f", svc + nativePath("/app/Dockerfile"), "-t",
                          "reg.test/web:abc1234", "--build-arg", "A=1", "--build-arg", "B=3",
                          "--build-arg", "C=4", svc + nativePath("/app")));
  EXPECT_THAT(fx.exec.calls[4].args, ElementsAre("push", "reg.test/web:abc1234"));
  // The progress lines appear in the order of the steps, with the same tagged image from build to
  // deployment.
  EXPECT_THAT(r.out, ::testing::StartsWith("Logging in to reg.test\nBuilding reg.test/web:abc1234\n"
                                           "Pushing reg.test/web:abc1234\nDeploying "
                                           "reg.test/web:abc1234 as release v3"));
  EXPECT_THAT(r.out + r.err, ::testing::Not(HasSubstr("tok-123")));
}

// One set of git replies and the image tag that must follow from them.
struct TagCase {
  std::string name;
  std::map<std::string, quarn::testing::FakeExec::Reply> git;
  std::string tag;
};

class DeployTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(DeployTagTest, TagIsTheCommitOnlyOnACleanTree) {
  const TagCase& c = GetParam();
  DeployFixture fx;
  fx.server.answerJSON("POST", "/v1/apps/web/deployments", 201,
                       DeployFixture::deploymentJSON("running"));
  // The registry is the one field given here, which is enough for the build path. The docker calls
  // have no reply set, so they succeed by default.
  fx.server.answerJSON("GET", "/v1/info", 200, R"({"registry":"reg.test"})");
  fx.exec.replies = c.git;
  // An empty [build] section is enough to ask for a build.
  std::string path = fx.dir.write("quarn.toml", "app = 'web'\n[build]\n");
  auto r = fx.run({"deploy", "--config", path, "--detach"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Building reg.test/web:" + c.tag + "\n"));
}

// The commit becomes the tag only if both git calls succeed, the commit is not blank and the
// status is blank. Surrounding whitespace does not count: " abc1234\n" gives abc1234, and a status
// of "\n" is still clean. One untracked file is enough to reject the commit, since the image could
// then differ from it. In "noCommit" and "emptyCommit" git status has no reply and would pass as
// clean, so the fallback tag there is due to rev-parse alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeployTagTest,
    ::testing::Values(
        TagCase{"clean",
                {{"git rev-parse", {true, " abc1234\n"}}, {"git status", {true, "\n"}}},
                "abc1234"},
        TagCase{"untrackedFile",
                {{"git rev-parse", {true, "abc1234\n"}}, {"git status", {true, "?? new.txt\n"}}},
                "20270115-080000"},
        TagCase{"noCommit", {{"git rev-parse", {false, ""}}}, "20270115-080000"},
        TagCase{"emptyCommit", {{"git rev-parse", {true, "  \n"}}}, "20270115-080000"},
        TagCase{"statusFails",
                {{"git rev-parse", {true, "abc1234"}}, {"git status", {false, ""}}},
                "20270115-080000"}),
    [](const auto& param) { return param.param.name; });

TEST_F(DeployTest, PathsOfTheBuildResolveAgainstTheConfigDirectory) {
  // The build lines go under [build]; dockerfile and context are what docker build must receive.
  struct Case {
    std::string configFile;
    std::string build;
    std::string dockerfile;
    std::string context;
  };
  // Host paths are written with the host's separator; an absolute one stands.
  for (const Case& c :
       {Case{"svc/quarn.toml", "context = 'app'\ndockerfile = 'docker/prod.Dockerfile'\n",
             nativePath("svc/docker/prod.Dockerfile"), nativePath("svc/app")},
        Case{"svc/quarn.toml", "", nativePath("svc/Dockerfile"), "svc"},
        // svc\quarn.toml on Windows
        Case{nativePath("svc/quarn.toml"), "", nativePath("svc/Dockerfile"), "svc"},
        Case{"quarn.toml", "context = '../up'\n", nativePath("../up/Dockerfile"),
             nativePath("../up")},
        Case{"quarn.toml", "dockerfile = '/abs/Dockerfile'\n", "/abs/Dockerfile", "."}}) {
    DeployFixture local;
    local.server.answerJSON("POST", "/v1/apps/web/deployments", 201,
                            DeployFixture::deploymentJSON("running"));
    local.server.answerJSON("GET", "/v1/info", 200, R"({"registry":"reg.test"})");
    local.dir.write(c.configFile, "app = 'web'\n[build]\n" + c.build);
    auto cwd = std::filesystem::current_path();
    // The config path is relative, so the command has to run from the fixture's directory. The
    // paths given to docker are then expected to stay relative too.
    std::filesystem::current_path(local.dir.path());
    auto r = local.run({"deploy", "--config", c.configFile, "--detach"});
    std::filesystem::current_path(cwd);
    ASSERT_EQ(r.status, 0) << r.err;
    // Git and docker login run before the build, so the call is searched for instead of taken by
    // index.
    auto build = std::ranges::find_if(local.exec.calls, [](const quarn::testing::ExecCall& call) {
      return call.program == "docker" && call.args.at(0) == "build";
    });
    // Must stop the test here, because the next lines dereference the iterator.
    ASSERT_NE(build, local.exec.calls.end());
    // The arguments begin with build, -f and the Dockerfile, which puts the Dockerfile at index 2.
    EXPECT_EQ(build->args.at(2), c.dockerfile) << c.configFile << " " << c.build;
    EXPECT_EQ(build->args.back(), c.context) << c.configFile << " " << c.build;
  }
}

TEST_F(DeployTest, NoBuildSectionAndNoImage) {
  auto r = fx.run({"deploy", "--config", config()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: no image to deploy. Pass --image <ref>, or add a [build] section to the "
            "config\n");
  // The lack of an image is found from the config and flags alone, before any process is started
  // or request sent.
  EXPECT_TRUE(fx.exec.calls.empty());
  EXPECT_TRUE(fx.server.requests().empty());
}

TEST_F(DeployTest, InstallationWithoutRegistryRunsNoGit) {
  // An empty registry name means there is nowhere to push to. The registry is asked for before git
  // runs, so no tag is worked out for an image that cannot be stored.
  fx.server.answerJSON("GET", "/v1/info", 200, R"({"version":"1","registry":""})");
  auto r = fx.run({"deploy", "--config", config("app = 'web'\n[build]\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: this Quarn installation has no registry; pass --image\n");
  EXPECT_TRUE(fx.exec.calls.empty());
}

// The three errors share the exit status of the docker process, but each names its step and gives
// its own advice.
TEST_F(DeployTest, EachDockerStepNamesItsFailure) {
  struct Case {
    std::string failing;
    std::string err;
  };
  for (const Case& c :
       {Case{"docker login",
             "Error: docker login to reg.test failed: exit status 1. Check that your token "
             "belongs to the organisation of app web and has not expired\n"},
        Case{"docker build",
             "Error: docker build failed: exit status 1. The reason is in the build output "
             "above; pass --image to deploy an image you built elsewhere\n"},
        Case{"docker push",
             "Error: docker push failed: exit status 1. The reason is in the output above; check "
             "that your token may push to app web\n"}}) {
    DeployFixture local;
    local.server.answerJSON("GET", "/v1/info", 200, R"({"registry":"reg.test"})");
    // Just the step under test fails. The steps before it have no entry and succeed by default, so
    // the run gets as far as this one.
    local.exec.replies[c.failing] = {false, ""};
    std::string path = local.dir.write("quarn.toml", "app = 'web'\n[build]\n");
    auto r = local.run({"deploy", "--config", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // The failing step must be the last process started: after a failed login there is no build,
    // and after a failed build no push.
    EXPECT_EQ(local.exec.calls.back().program + " " + local.exec.calls.back().args[0], c.failing);
  }
}

TEST_F(DeployTest, RegistryQueryFailureIsWrapped) {
  fx.server.answerJSON("GET", "/v1/info", 401, R"({"title":"Unauthorized","detail":"bad token"})");
  auto r = fx.run({"deploy", "--config", config("app = 'web'\n[build]\n")});
  EXPECT_EQ(r.status, 1);
  // The API error keeps its detail and HTTP status, with a prefix saying what was being asked.
  // Without the prefix, "bad token" would not show which request was refused.
  EXPECT_EQ(r.err, "Error: asking the API for the registry: bad token (HTTP 401)\n");
}

}  // namespace
}  // namespace quarn::cli
