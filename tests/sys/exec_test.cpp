/*
 * Runs real programs through runProcess and checks the returned Status together with the bytes
 * that reach the output sinks. Plain cases go through sh(), which supplies a fresh Context and two
 * in-memory outputs; cases with a missing stream, a shared sink, a canceled Context or another
 * program call runProcess directly. The scripts need POSIX tools and, in places, Linux's /proc.
 * Two tests change state of the whole test process, its descriptors 1 and 2 or its PATH, and
 * restore it before asserting on the results.
 */
#include "sys/exec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "sys/standard_streams.h"
#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

struct Outcome {
  Status status;
  std::string out;
  std::string err;
};

// Both sinks are given here, so a test that wants a missing output has to call runProcess itself.
// The context is local and never canceled, so a failed status comes from the child or from its
// start.
Outcome sh(const std::string& script, Input* in = nullptr, const std::string& dir = "") {
  Context ctx;
  StringOutput out, err;
  Status st = runProcess(ctx, dir, "sh", {"-c", script}, in, &out, &err);
  return {st, out.str(), err.str()};
}

TEST(ExecTest, ExitStatusBecomesTheError) {
  struct Case {
    const char* script;
    const char* wantError;  // nullptr: success
  };
  // In the kill cases $$ is the shell's own pid, so the shell dies by the signal and leaves no
  // exit status to report.
  const Case cases[] = {
      {"exit 0", nullptr},
      {"exit 1", "exit status 1"},
      {"exit 3", "exit status 3"},
      {"exit 255", "exit status 255"},
      {"kill -TERM $$", "signal: terminated"},
      {"kill -KILL $$", "signal: killed"},
      {"kill -INT $$", "signal: interrupt"},
  };
  for (const auto& c : cases) {
    Outcome r = sh(c.script);
    if (c.wantError == nullptr) {
      // The streamed message is evaluated only when the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(r.status.has_value()) << c.script << ": " << r.status.error().text();
    } else {
      ASSERT_FALSE(r.status.has_value()) << c.script;
      EXPECT_EQ(r.status.error().text(), c.wantError) << c.script;
      // Death by a signal must stay distinct from a cancellation, although a canceled run also
      // ends by killing its child.
      EXPECT_FALSE(r.status.error().isCanceled());
    }
  }
}

TEST(ExecTest, CapturesBothOutputsSeparately) {
  // The write to stderr falls between two writes to stdout, and the last piece has no newline:
  // both pieces must be joined and the unfinished line kept.
  Outcome r = sh("printf 'to out\\n'; printf 'to err\\n' >&2; printf 'more out'");
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(r.out, "to out\nmore out");
  EXPECT_EQ(r.err, "to err\n");
}

TEST(ExecTest, BothOutputsIntoOneStream) {
  Context ctx;
  StringOutput both;
  Status st =
      runProcess(ctx, "", "sh", {"-c", "echo a; echo b >&2; echo c"}, nullptr, &both, &both);
  ASSERT_TRUE(st.has_value());
  std::string got = both.str();
  // The order of lines from two streams is left open. A multiset still catches a line that is
  // lost, doubled or torn.
  std::multiset<std::string> lines;
  std::istringstream split(got);
  for (std::string line; std::getline(split, line);)
    lines.insert(line);
  EXPECT_EQ(lines, (std::multiset<std::string>{"a", "b", "c"}));
}

TEST(ExecTest, ArgumentsArePassedUnchanged) {
  Context ctx;
  StringOutput out;
  // printf repeats its format for each remaining argument, so the brackets show where one ends:
  // the empty one gives []. A literal $HOME shows that no shell expanded it.
  Status st = runProcess(ctx, "", "printf", {"[%s]", "two words", "$HOME", "", "a\"b"}, nullptr,
                         &out, nullptr);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(out.str(), "[two words][$HOME][][a\"b]");
}

TEST(ExecTest, FeedsAllOfTheInput) {
  std::string input;
  // Gives 2,288,890 bytes, far more than a pipe holds by default.
  for (int i = 0; i < 200000; ++i)
    input += "line " + std::to_string(i) + "\n";
  StringInput in(input);
  // Large input and large output at once: a runner that writes all input
  // before reading any output would stall here.
  Outcome r = sh("cat; echo done >&2", &in);
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(r.out.size(), input.size());
  // Compared as a bool, so a mismatch does not print two strings of over 2 MB.
  EXPECT_TRUE(r.out == input);
  EXPECT_EQ(r.err, "done\n");
}

TEST(ExecTest, InputIsClosedAfterTheLastByte) {
  StringInput in("token-without-newline");
  // Without a newline, read returns only at end of input, having set v. If the pipe stayed open,
  // the script would hang there; cat then confirms that nothing follows the token.
  Outcome r = sh("read -r v; printf '%s|' \"$v\"; cat", &in);
  ASSERT_TRUE(r.status.has_value());
  EXPECT_EQ(r.out, "token-without-newline|");
}

TEST(ExecTest, ChildThatIgnoresItsInputIsNoFailure) {
  // 4 MiB cannot fit into the pipe, so input is still unwritten when the child exits. Neither the
  // failed write nor a SIGPIPE may turn the child's exit status 0 into a failure.
  std::string input(4 << 20, 'x');
  StringInput in(input);
  Outcome r = sh("exit 0", &in);
  EXPECT_TRUE(r.status.has_value());
}

TEST(ExecTest, MissingStreamsAreTheNullDevice) {
  Context ctx;
  StringOutput err;
  // Even inside $(...), $$ names the main shell, so readlink sees that shell's descriptors and not
  // the substitution's own pipe. The final cat ends at once on the null device but could wait
  // forever on an inherited terminal.
  Status st = runProcess(
      ctx, "", "sh",
      {"-c", "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); echo \"$a $b\" >&2; cat"},
      nullptr, nullptr, &err);
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(err.str(), "/dev/null /dev/null\n");
}

// The process's own streams are handed over as they are, even crosswise.
TEST(ExecTest, OwnStreamsArePassedDirectly) {
  TempDir dir;
  std::string outFile = dir / "stdout", errFile = dir / "stderr";
  // Keeps the real streams reachable while 1 and 2 point at the files.
  int savedOut = dup(1), savedErr = dup(2);
  int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(outFd, 0);
  ASSERT_GE(errFd, 0);
  dup2(outFd, 1);
  dup2(errFd, 2);
  Context ctx;
  // Crossing needs care in the child: dup2(2, 1) followed by dup2(1, 2) would leave both streams
  // on the stderr file.
  Status crossed = runProcess(ctx, "", "sh", {"-c", "echo to-out; echo to-err >&2"}, nullptr,
                              &standardError(), &standardOutput());
  Status straight = runProcess(ctx, "", "sh", {"-c", "echo straight-out; echo straight-err >&2"},
                               nullptr, &standardOutput(), &standardError());
  // Restored before the checks below, so their messages reach the real output and an early return
  // leaves nothing redirected.
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  for (int fd : {savedOut, savedErr, outFd, errFd})
    close(fd);

  ASSERT_TRUE(crossed.has_value()) << crossed.error().text();
  ASSERT_TRUE(straight.has_value()) << straight.error().text();
  std::ifstream out(outFile), err(errFile);
  std::string outText((std::istreambuf_iterator<char>(out)), {});
  std::string errText((std::istreambuf_iterator<char>(err)), {});
  // Descriptor 1 is the stdout file: the crossed run puts its stderr there, then the straight run
  // adds its stdout. The second text follows the first because both runs share one file offset.
  EXPECT_EQ(outText, "to-err\nstraight-out\n");
  EXPECT_EQ(errText, "to-out\nstraight-err\n");
}

TEST(ExecTest, RunsInTheGivenFolder) {
  TempDir dir;
  Outcome r = sh("pwd -P", nullptr, dir.path());
  ASSERT_TRUE(r.status.has_value());
  // pwd -P resolves symbolic links, so the expected path must be resolved too.
  EXPECT_EQ(r.out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(ExecTest, RelativeProgramIsFoundFromTheFolder) {
  TempDir dir;
  std::string script = dir / "hello.sh";
  {
    // The inner block closes the file before it is run: the text is flushed, and Linux refuses to
    // execute a file that is open for writing.
    std::ofstream f(script);
    f << "#!/bin/sh\necho hello from script\n";
  }
  chmod(script.c_str(), 0755);
  Context ctx;
  StringOutput out;
  Status st = runProcess(ctx, dir.path(), "./hello.sh", {}, nullptr, &out, nullptr);
  ASSERT_TRUE(st.has_value()) << st.error().text();
  EXPECT_EQ(out.str(), "hello from script\n");
}

TEST(ExecTest, StartFailures) {
  Context ctx;
  struct Case {
    std::string dir;
    std::string program;
    std::string wantError;
  };
  // A bare name fails in the search, a name with a slash skips the search and fails at exec, and a
  // bad folder is reported as such, not as a missing program.
  const Case cases[] = {
      {"", "quarn-no-such-program",
       "exec: \"quarn-no-such-program\": executable file not found in $PATH"},
      {"", "", "exec: no command"},
      {"", "/no/such/prog", "fork/exec /no/such/prog: no such file or directory"},
      {"/no/such/dir", "sh", "chdir /no/such/dir: no such file or directory"},
  };
  for (const auto& c : cases) {
    Status st = runProcess(ctx, c.dir, c.program, {}, nullptr, nullptr, nullptr);
    ASSERT_FALSE(st.has_value()) << c.program;
    EXPECT_EQ(st.error().text(), c.wantError);
  }
}

TEST(ExecTest, ProgramIsSearchedOnPath) {
  TempDir dir;
  std::string tool = dir / "quarn-test-tool";
  {
    std::ofstream f(tool);
    f << "#!/bin/sh\necho found \"$@\"\n";
  }
  chmod(tool.c_str(), 0755);
  // A file without execute permission earlier on the path is passed over.
  TempDir shadow;
  std::ofstream(shadow / "quarn-test-tool") << "not a program\n";

  // Copied into a string, since setenv may invalidate the pointer that getenv returned.
  std::string oldPath = getenv("PATH");
  setenv("PATH", (shadow.path() + ":" + dir.path() + ":" + oldPath).c_str(), 1);
  Context ctx;
  StringOutput out;
  Status st = runProcess(ctx, "", "quarn-test-tool", {"x"}, nullptr, &out, nullptr);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(st.has_value()) << st.error().text();
  EXPECT_EQ(out.str(), "found x\n");
}

TEST(ExecTest, CancellationKillsTheChildPromptly) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
  };
  // In the second case the background sleep inherits the output pipe, so killing just sh would
  // leave the reader waiting for up to 30 s. In the third both pipes end before the cancel, so a
  // runner that heeds it only while reading would miss it.
  const Case cases[] = {
      {"plain child", "sleep", {"30"}},
      {"grandchild keeps the output open", "sh", {"-c", "sleep 30 & sleep 30"}},
      {"outputs closed before the cancel", "sh", {"-c", "exec >/dev/null 2>&1; sleep 30"}},
  };
  for (const auto& c : cases) {
    Context ctx;
    std::thread canceler([&] {
      std::this_thread::sleep_for(200ms);
      ctx.cancel();
    });
    auto start = std::chrono::steady_clock::now();
    StringOutput out;
    Status st = runProcess(ctx, "", c.program, c.args, nullptr, &out, &out);
    auto took = std::chrono::steady_clock::now() - start;
    // Joined before any ASSERT can return, as destroying a joinable thread terminates the process.
    canceler.join();
    ASSERT_FALSE(st.has_value()) << c.name;
    EXPECT_TRUE(st.error().isCanceled()) << c.name;
    EXPECT_EQ(st.error().text(), "context canceled");
    // The limit lies well between the cancel at 0.2 s and the natural end at 30 s.
    EXPECT_LT(took, 5s) << c.name;
  }
}

TEST(ExecTest, CancelledContextStartsNothing) {
  TempDir dir;
  Context ctx;
  ctx.cancel();
  Status st = runProcess(ctx, "", "touch", {dir / "made"}, nullptr, nullptr, nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().isCanceled());
  // The absent file shows that touch never ran, not merely that it was reported as canceled.
  EXPECT_FALSE(std::filesystem::exists(dir / "made"));
}

// Close-on-exec descriptors vanish when a program is started, so the unmarked ones are what a
// child could inherit. A negative result from fcntl means that the number is not open.
std::set<int> inheritableDescriptors() {
  std::set<int> fds;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(e.path().filename().string());
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) fds.insert(fd);
  }
  return fds;
}

TEST(ExecTest, ChildGetsNoDescriptorOfTheRunner) {
  StringInput in("input");
  // Taken before the run, since the test process may itself have been started with extra
  // inheritable descriptors.
  std::set<int> expected = inheritableDescriptors();
  expected.insert({0, 1, 2});
  // All three streams are pipes here, the most descriptors the runner holds.
  // ls, not a glob of the shell, which would open the folder itself.
  Outcome r = sh("ls /proc/$$/fd", &in);
  ASSERT_TRUE(r.status.has_value());
  std::set<int> got;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    got.insert(std::stoi(line));
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace quarn::sys
