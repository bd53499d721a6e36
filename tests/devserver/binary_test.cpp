// Runs the real quarn-devserver program: the lines it prints at start, one
// request with a printed token, and a clean end on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>

// posix_spawn needs the environment to hand on, and POSIX leaves this declaration to the program.
// It must stay outside the unnamed namespace to refer to the C library's variable.
extern char** environ;

namespace {

// Owns a process and the read end of its output; -1 means there is nothing to clean up. The
// destructor ends the process even when an assertion leaves the test early. A test that has
// already waited for the process must set pid back to -1, because the system may reuse the number.
struct Child {
  pid_t pid = -1;
  int out = -1;

  ~Child() {
    // The check matters: kill with -1 would signal every process the user may signal.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }

  // Reads standard output until `lines` lines have come or time runs out.
  std::string readLines(int lines, std::chrono::seconds limit) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::count(text.begin(), text.end(), '\n') < lines &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out, POLLIN, 0};
      // Waits at most 100 ms at a time, so the deadline is checked again even when the program
      // prints nothing.
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      ssize_t n = read(out, buf, sizeof buf);
      // Zero means the program has closed its output. The text so far is returned, possibly with
      // fewer lines than asked for.
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    return text;
  }
};

void start(Child& c, std::vector<std::string> args) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  args.insert(args.begin(), QUARN_DEVSERVER_BINARY);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn. That
  // is why the program path is inserted first.
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds the write end open, reading would never reach the end of the output.
  close(fds[1]);
  c.out = fds[0];
}

// Splits each line at its first ": ", so the colons inside a web address stay in the value. Lines
// without it are skipped.
std::map<std::string, std::string> fields(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    if (auto colon = line.find(": "); colon != std::string::npos)
      out[line.substr(0, colon)] = line.substr(colon + 2);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

class DevServerBinary : public ::testing::TestWithParam<int> {};

TEST_P(DevServerBinary, PrintsItsAddressAndTokensServesAndEndsCleanlyOnAStopSignal) {
  Child c;
  start(c, {"--listen", "127.0.0.1:0", "--deploy-seconds", "0.1"});
  std::string text = c.readLines(5, std::chrono::seconds(20));
  auto f = fields(text);
  // Checked before the lookups, since f[...] adds an empty entry for a missing name.
  ASSERT_EQ(f.size(), 5u) << text;
  ASSERT_TRUE(f["url"].starts_with("http://127.0.0.1:")) << text;
  EXPECT_NE(f["url"], "http://127.0.0.1:0");
  EXPECT_TRUE(f["operator-token"].starts_with("quarn_operator_"));
  EXPECT_TRUE(f["org-token"].starts_with("quarn_org_"));
  EXPECT_TRUE(f["app-token"].starts_with("quarn_app_"));
  EXPECT_EQ(f["app-domain"], "apps.localhost");

  httplib::Client client(f["url"]);
  auto r =
      client.Get("/v1/apps/web", httplib::Headers{{"Authorization", "Bearer " + f["app-token"]}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("\"hostname\":\"web.apps.localhost\""), std::string::npos) << r->body;

  ASSERT_EQ(kill(c.pid, GetParam()), 0);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t done = 0;
  // Asks without blocking every 20 ms, so a server that ignores the signal fails the test instead
  // of hanging it.
  while ((done = waitpid(c.pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    usleep(20'000);
  }
  ASSERT_EQ(done, c.pid) << "still running 10 seconds after signal " << GetParam();
  c.pid = -1;
  // A process killed by the signal itself would not count as exited; the program has to handle the
  // signal and return.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(StopSignals, DevServerBinary, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& p) {
                           return std::string(p.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(DevServerProgram, HelpNamesTheFlagsAndBadFlagsExitWith2) {
  Child help;
  start(help, {"--help"});
  // 40 is only an upper limit: the help text ends when the program exits and closes its output.
  std::string text = help.readLines(40, std::chrono::seconds(10));
  for (const char* flag :
       {"--listen", "--deploy-seconds", "--billing-state", "--log-interval-ms"}) {
    EXPECT_NE(text.find(flag), std::string::npos) << flag;
  }
  int status = 0;
  waitpid(help.pid, &status, 0);
  help.pid = -1;
  EXPECT_EQ(WEXITSTATUS(status), 0);

  Child bad;
  // An organisation without a state is not a valid value for this flag.
  start(bad, {"--billing-state", "acme"});
  waitpid(bad.pid, &status, 0);
  bad.pid = -1;
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
