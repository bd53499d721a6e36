/*
 * Runs the real command against a DevServer that lives in the test process. The command learns the
 * server's address and token from the environment that vars() builds, and its output and exit
 * status are checked from outside. deploymentState() asks the server directly, so a claim the
 * command prints can be compared with what really happened. A test that needs another deploy
 * duration stops the server and starts a new one first, and only then calls vars(), because the
 * address may change.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "e2e/harness.h"
#include "server.h"

namespace quarn::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

class DeployEndToEnd : public ::testing::Test {
 protected:
  // 600 ms keeps a detached deployment running long enough to be seen, while a followed one still
  // ends soon.
  void SetUp() override { startServer(std::chrono::milliseconds(600)); }
  void TearDown() override {
    // The pointer is empty when a test has already dropped the server itself.
    if (server) server->stop();
  }

  void startServer(std::chrono::milliseconds deployDuration) {
    devserver::Options o;
    // Port 0 lets the system pick a free port; url() and port() are asked for the real one after
    // the start.
    o.port = 0;
    o.deployDuration = deployDuration;
    server = std::make_unique<devserver::DevServer>(o);
    auto st = server->start();
    // A failed assertion leaves only this function. When that happens in SetUp, the test body is
    // not run.
    ASSERT_TRUE(st.has_value()) << st.error().text();
  }

  std::map<std::string, std::string> vars(const std::string& token) const {
    auto v = home.vars();
    v["QUARN_API_URL"] = server->url();
    v["QUARN_TOKEN"] = token;
    return v;
  }

  std::string orgToken() const { return server->seeds().orgToken; }

  std::string writeConfig(const std::string& text = "app = 'web'\n\n[http]\nport = 8080\n") {
    return home.dir().write("app/quarn.toml", text);
  }

  // The state of a deployment as the server sees it.
  std::string deploymentState(const std::string& id) {
    // The returned text is meant for comparison: failures come back as "unreachable" or as the
    // whole body, so a failed check prints what went wrong.
    httplib::Client c("127.0.0.1", server->port());
    httplib::Headers h = {{"Authorization", "Bearer " + orgToken()}};
    auto res = c.Get(("/v1/apps/web/deployments/" + id).c_str(), h);
    if (!res) return "unreachable";
    // A plain text search that takes the first "state" in the body and expects no space after the
    // colon. The 9 is the length of the text searched for, so the result starts at the value and
    // ends before its closing quote.
    auto at = res->body.find("\"state\":\"");
    if (at == std::string::npos) return res->body;
    at += 9;
    return res->body.substr(at, res->body.find('"', at) - at);
  }

  // Skips the 12 characters of "(deployment " and stops at the bracket: "(deployment d-9)" gives
  // "d-9". Without that text the result is empty.
  static std::string deploymentId(const std::string& out) {
    auto at = out.find("(deployment ");
    if (at == std::string::npos) return "";
    at += 12;
    return out.substr(at, out.find(')', at) - at);
  }

  Home home;
  std::unique_ptr<devserver::DevServer> server;
};

TEST_F(DeployEndToEnd, FollowsADeploymentToSuccess) {
  Outcome r = run({"deploy", "--config", writeConfig(), "--image", "registry.test/web:v1"},
                  vars(orgToken()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, StartsWith("Deploying registry.test/web:v1 as release v"));
  // Every event line: local HH:MM:SS, two spaces, the message.
  std::istringstream lines(r.out);
  std::string line;
  // The first line is the "Deploying" headline checked above, not an event.
  std::getline(lines, line);
  int events = 0;
  while (std::getline(lines, line) && !line.starts_with("Deployed ")) {
    EXPECT_THAT(line, MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  .+")) << r.out;
    ++events;
  }
  // Without this, output with no event lines at all would pass the loop.
  EXPECT_GT(events, 0);
  EXPECT_THAT(r.out, EndsWith(". Open https://web.apps.localhost\n"));
}

TEST_F(DeployEndToEnd, FailingDeploymentExitsWithThePlatformsReason) {
  Outcome r = run({"deploy", "--config", writeConfig(), "--image", "registry.test/web:fail"},
                  vars(orgToken()));
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, MatchesRegex("Error: deployment [^ ]+ failed: .+\n"));
  // The pattern above accepts any text as the reason, so a placeholder has to be ruled out
  // separately.
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("no reason was given")));
}

TEST_F(DeployEndToEnd, DetachReturnsWhileTheDeploymentRuns) {
  Outcome r =
      run({"deploy", "--config", writeConfig(), "--image", "img", "--detach"}, vars(orgToken()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, MatchesRegex("Deploying img as release v[0-9]+ \\(deployment [^)]+\\)\n"
                                  "Not waiting. Follow it with 'quarn status -a web'.\n"));
  // Asked after the command has returned, which shows that it did not wait for the end.
  EXPECT_EQ(deploymentState(deploymentId(r.out)), "running");
}

TEST_F(DeployEndToEnd, CtrlCStopsWaitingButNotTheDeployment) {
  // Three seconds instead of 600 ms, so that the deployment is still under way when the interrupt
  // arrives.
  server->stop();
  startServer(std::chrono::milliseconds(3000));
  Process p({"deploy", "--config", writeConfig(), "--image", "img"}, vars(orgToken()));
  // The first event line comes with the new deployment; after it the command
  // only waits. Reading it from the pipe now also shows it was flushed.
  ASSERT_TRUE(p.waitForOutput(" created from img\n", std::chrono::seconds(20)));
  p.interrupt();
  Outcome r = p.wait(std::chrono::seconds(10));
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("Stopped waiting. The deployment keeps running. Follow it with "
                               "'quarn status -a web'.\n"));
  EXPECT_EQ(r.err, "Error: stopped waiting for the deployment\n");
  const std::string id = deploymentId(r.out);
  ASSERT_FALSE(id.empty()) << r.out;
  // Waits up to about 10 seconds for a 3 second deployment. The loop also ends on any other state,
  // so the check after it decides whether the deployment really succeeded.
  for (int i = 0; i < 100 && deploymentState(id) == "running"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(deploymentState(id), "succeeded");
}

TEST_F(DeployEndToEnd, GivesUpAfterFiveFailedPolls) {
  server->stop();
  // The deployment must not finish before the server is stopped, or the command would end
  // normally.
  startServer(std::chrono::seconds(60));
  Process p({"deploy", "--config", writeConfig(), "--image", "img"}, vars(orgToken()));
  // The server may go away only after the deployment was created; stopping it earlier would test a
  // failed create instead of failed polls.
  ASSERT_TRUE(p.waitForOutput(" created from img\n", std::chrono::seconds(20)));
  server->stop();  // every later poll fails
  Outcome r = p.wait(std::chrono::seconds(20));
  server.reset();
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, EndsWith("The deployment may still be running. Check it with 'quarn status -a "
                              "web'.\n"));
  EXPECT_THAT(r.err, StartsWith("Error: could not get the state of deployment "));
  EXPECT_THAT(r.err, HasSubstr(": calling GET /v1/apps/web/deployments/"));
}

TEST_F(DeployEndToEnd, SecretFromStandardInputIsDeployedAndNeverShown) {
  // The dash makes the command read the value from its input, so the password never appears among
  // its arguments.
  Outcome set = run({"secrets", "set", "-a", "web", "DATABASE_URL=-"}, vars(orgToken()),
                    "postgres://user:hunter2@db/app\n");
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_THAT(set.out, StartsWith("Set DATABASE_URL on web\n"));
  EXPECT_THAT(set.out + set.err, ::testing::Not(HasSubstr("hunter2")));

  Outcome list = run({"secrets", "list", "-a", "web"}, vars(orgToken()));
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, MatchesRegex("NAME +DIGEST +STAGED +UPDATED\n"
                                     "DATABASE_URL +[0-9a-f]{16} +(yes|no) +.+\n"));
  EXPECT_THAT(list.out, ::testing::Not(HasSubstr("hunter2")));
}

TEST_F(DeployEndToEnd, ReleasesListTheNewestFirst) {
  // Detached, so the loop does not wait for each deployment to end.
  for (const char* image : {"img:1", "img:2"}) {
    Outcome r =
        run({"deploy", "--config", writeConfig(), "--image", image, "--detach"}, vars(orgToken()));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  Outcome r = run({"releases", "-a", "web"}, vars(orgToken()));
  ASSERT_EQ(r.status, 0) << r.err;
  // Offsets in the output stand for the order: the smaller one was printed first.
  EXPECT_LT(r.out.find("img:2"), r.out.find("img:1")) << r.out;
}

}  // namespace
}  // namespace quarn::e2e
