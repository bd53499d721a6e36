// Child processes on Windows, with quarn-test-child (child_windows.cpp) in
// place of docker and git.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/host_path.h"
#include "base/text.h"
#include "sys/exec.h"
#include "sys/process.h"
#include "sys/set_env.h"
#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// The macro must be defined as the helper's path for this to compile.
const std::string kChild = QUARN_TEST_CHILD;

struct Outcome {
  Status status;
  std::string out;
  std::string err;
};

// Runs the helper, or another program if one is named, with both outputs captured and a context
// that is never canceled.
Outcome child(const std::vector<std::string>& args, Input* in = nullptr,
              const std::string& dir = "", const std::string& program = kChild) {
  Context ctx;
  StringOutput out, err;
  Status st = runProcess(ctx, dir, program, args, in, &out, &err);
  return {st, out.str(), err.str()};
}

// The text the helper is expected to print for its arguments. Brackets make empty ones and outer
// spaces visible: {"x", ""} gives "[x]\n[]\n".
std::string framed(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args)
    text += "[" + a + "]\n";
  return text;
}

TEST(ExecWindowsTest, ExitStatusBecomesTheError) {
  const struct {
    const char* code;
    const char* wantError;  // nullptr: success
  } cases[] = {{"0", nullptr}, {"1", "exit status 1"}, {"255", "exit status 255"}};
  for (const auto& c : cases) {
    Outcome r = child({"exit", c.code});
    if (c.wantError == nullptr) {
      EXPECT_TRUE(r.status.has_value()) << c.code << ": " << r.status.error().text();
    } else {
      // Ends the test on an unexpected success, since error() is read next.
      ASSERT_FALSE(r.status.has_value()) << c.code;
      EXPECT_EQ(r.status.error().text(), c.wantError);
      EXPECT_FALSE(r.status.error().isCanceled());
    }
  }
}

// Windows hands a process one command line, not a list, so the arguments have to be quoted into a
// string that the child splits back into the same list.
TEST(ExecWindowsTest, ArgumentsArriveAsTheSystemSplitsThem) {
  // Backslashes are literal unless they precede a quote. An argument with a space needs quotes
  // around it, so the last backslash of "trailing space\" must be doubled, or it would escape the
  // closing quote. The accented and Japanese text must survive the way from UTF-8 to UTF-16 and
  // back.
  const std::vector<std::string> args = {
      "plain",
      "two words",
      "",
      "tab\there",
      "quote\"inside",
      "\"",
      "\\",
      "trailing\\",
      "trailing space\\",
      "a\\\\b",
      "a\\\\\"b",
      "\\\\server\\share\\",
      "--build-arg=A=1 & echo",
      "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac",
      "new\nline",
  };
  for (const char* reader : {"args", "system-args"}) {
    // The reader's name selects the helper's mode and is not echoed, so the expected text is built
    // from args alone.
    std::vector<std::string> call = {reader};
    call.insert(call.end(), args.begin(), args.end());
    Outcome r = child(call);
    ASSERT_TRUE(r.status.has_value()) << reader << ": " << r.status.error().text();
    EXPECT_EQ(r.out, framed(args)) << reader;
  }
}

TEST(ExecWindowsTest, CapturesBothOutputsAndFeedsTheInput) {
  Outcome printed = child({"print", "to out\n", "to err\n"});
  ASSERT_TRUE(printed.status.has_value());
  EXPECT_EQ(printed.out, "to out\n");
  EXPECT_EQ(printed.err, "to err\n");

  // More than a pipe holds, with bytes that text mode would change.
  std::string input;
  // Gives 248,890 bytes. Text mode would shorten \r\n to \n and take 0x1a, Ctrl-Z, for the end of
  // the file, so it would already show on the first line.
  for (int i = 0; i < 20000; ++i)
    input += "line " + std::to_string(i) + "\r\n\x1a";
  StringInput in(input);
  Outcome fed = child({"cat"}, &in);
  ASSERT_TRUE(fed.status.has_value()) << fed.status.error().text();
  EXPECT_EQ(fed.out, input);
}

TEST(ExecWindowsTest, BothOutputsIntoOneStream) {
  Context ctx;
  StringOutput both;
  ASSERT_TRUE(runProcess(ctx, "", kChild, {"print", "out\n", "err\n"}, nullptr, &both, &both));
  // Either order is accepted, but each text must arrive whole.
  EXPECT_TRUE(both.str() == "out\nerr\n" || both.str() == "err\nout\n") << both.str();
}

TEST(ExecWindowsTest, MissingStreamsAreTheNullDevice) {
  Context ctx;
  StringOutput out;
  // Input from the null device ends at once.
  ASSERT_TRUE(runProcess(ctx, "", kChild, {"cat"}, nullptr, &out, nullptr));
  // With the runner's own console as input, cat could wait for typing instead of ending.
  EXPECT_EQ(out.str(), "");
  // Output into the null device is no failure.
  StringInput in("discarded");
  EXPECT_TRUE(runProcess(ctx, "", kChild, {"cat"}, &in, nullptr, nullptr));
}

TEST(ExecWindowsTest, RunsInTheGivenFolder) {
  TempDir dir;
  Outcome r = child({"cwd"}, nullptr, dir.path());
  ASSERT_TRUE(r.status.has_value()) << r.status.error().text();
  // Compares the identity of the folders, not their spelling: the child may report another letter
  // case, other separators or a long name for a short one.
  EXPECT_EQ(std::filesystem::equivalent(fsPath(trimSpace(r.out)), fsPath(dir.path())), true)
      << r.out;
}

TEST(ExecWindowsTest, ProgramIsSearchedOnPathWithItsExtensions) {
  TempDir tools;
  // The helper poses as docker, so its echoed arguments prove which file ran.
  std::filesystem::copy_file(fsPath(kChild), fsPath(tools / "docker.exe"));
  // Earlier on the path: a folder of that name, and a batch file, which is
  // not run.
  TempDir shadow;
  std::filesystem::create_directory(fsPath(shadow / "docker.exe"));
  TempDir batch;
  std::ofstream(fsPath(batch / "git.cmd")) << "@echo off\r\necho ran\r\n";

  const std::string oldPath = getEnv("PATH");
  // Replaces PATH instead of extending it, so a docker or git installed on the machine is not
  // picked up from there. The folder named docker.exe comes first and must be passed over.
  quarn::testing::setEnv("PATH", shadow.path() + ";" + tools.path() + ";" + batch.path());
  Outcome found = child({"args", "x"}, nullptr, "", "docker");
  // The name already has its extension, in another letter case, and must be found as it is.
  Outcome explicitName = child({"args", "y"}, nullptr, "", "docker.EXE");
  Outcome refused = child({}, nullptr, "", "git");
  Outcome missing = child({}, nullptr, "", "quarn-no-such-program");
  // Put back before the first ASSERT, which could otherwise leave later tests with the altered
  // PATH.
  quarn::testing::setEnv("PATH", oldPath);

  ASSERT_TRUE(found.status.has_value()) << found.status.error().text();
  EXPECT_EQ(found.out, "[x]\n");
  ASSERT_TRUE(explicitName.status.has_value()) << explicitName.status.error().text();
  EXPECT_EQ(explicitName.out, "[y]\n");
  ASSERT_FALSE(refused.status.has_value());
  // The batch file is found and named by its full path, so the user learns why it was refused
  // instead of reading that git is missing.
  EXPECT_EQ(refused.status.error().text(),
            "exec: " + quote(resolveHostPath(batch.path(), "git.cmd")) +
                ": batch files are not run; put the program itself on PATH");
  ASSERT_FALSE(missing.status.has_value());
  EXPECT_EQ(missing.status.error().text(),
            "exec: \"quarn-no-such-program\": executable file not found in %PATH%");
}

TEST(ExecWindowsTest, RelativeProgramIsFoundFromTheFolder) {
  TempDir dir;
  std::filesystem::create_directory(fsPath(dir / "bin"));
  std::filesystem::copy_file(fsPath(kChild), fsPath(dir / "bin/tool.exe"));
  // A name with a separator is looked up below the given folder, not on PATH, and still gets its
  // .exe added.
  Outcome r = child({"args", "from the folder"}, nullptr, dir.path(), "bin\\tool");
  ASSERT_TRUE(r.status.has_value()) << r.status.error().text();
  EXPECT_EQ(r.out, "[from the folder]\n");
}

TEST(ExecWindowsTest, StartFailures) {
  TempDir dir;
  // A plain file, used below where a folder is expected.
  std::ofstream(fsPath(dir / "file")) << "x";
  // The system's reason follows the prefix; its words depend on the language.
  const struct {
    std::string dir;
    std::string program;
    std::string wantPrefix;
  } cases[] = {
      {"", "C:\\no\\such\\prog.exe", "exec C:\\no\\such\\prog.exe: "},
      {dir / "missing", kChild, "chdir " + (dir / "missing") + ": "},
      {dir / "file", kChild, "chdir " + (dir / "file") + ": "},
  };
  for (const auto& c : cases) {
    Outcome r = child({"exit", "0"}, nullptr, c.dir, c.program);
    ASSERT_FALSE(r.status.has_value()) << c.program;
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(r.status.error().text().rfind(c.wantPrefix, 0), 0u) << r.status.error().text();
    // Some reason must follow the prefix, whatever its language.
    EXPECT_GT(r.status.error().text().size(), c.wantPrefix.size()) << r.status.error().text();
  }
  Outcome none = child({}, nullptr, "", "");
  ASSERT_FALSE(none.status.has_value());
  EXPECT_EQ(none.status.error().text(), "exec: no command");
}

TEST(ExecWindowsTest, CancellationEndsTheWholeTreePromptly) {
  for (const char* what : {"sleep", "tree"}) {
    Context ctx;
    // Cancels from a second thread because runProcess blocks this one.
    std::thread canceler([&] {
      std::this_thread::sleep_for(300ms);
      ctx.cancel();
    });
    auto start = std::chrono::steady_clock::now();
    StringOutput out;
    // With "tree" a grandchild holds the output pipe open: only ending it
    // too lets the run return.
    Status st = runProcess(ctx, "", kChild, {what}, nullptr, &out, &out);
    auto took = std::chrono::steady_clock::now() - start;
    // Must come before the ASSERT below: returning with the thread still joinable would terminate
    // the process.
    canceler.join();
    ASSERT_FALSE(st.has_value()) << what;
    EXPECT_TRUE(st.error().isCanceled()) << what;
    // The clock covers the 300 ms before the cancel too, which leaves over 9 s for ending the
    // processes.
    EXPECT_LT(took, 10s) << what;
  }
}

TEST(ExecWindowsTest, CancelledContextStartsNothing) {
  Context ctx;
  ctx.cancel();
  StringOutput out;
  Status st = runProcess(ctx, "", kChild, {"print", "ran", ""}, nullptr, &out, nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().isCanceled());
  // An empty output shows that the child did not get as far as printing.
  EXPECT_EQ(out.str(), "");
}

TEST(ExecWindowsTest, ChildGetsNoOtherHandleOfTheRunner) {
  // TRUE makes both pipe handles inheritable, so a start that passes on every inheritable handle
  // would leak them to the child.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  std::ostringstream hex;
  // An inherited handle keeps its numeric value in the child, so the number is enough for the
  // helper to try it.
  hex << std::hex << reinterpret_cast<uintptr_t>(write);
  Outcome r = child({"handle", hex.str()});
  DWORD available = 0;
  // Counts the waiting bytes without taking them. A plain read would block on the empty pipe, as
  // its write end is still open here.
  PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr);
  CloseHandle(read);
  CloseHandle(write);
  // Checked after the handles are closed, so a failure here does not leak them.
  ASSERT_TRUE(r.status.has_value()) << r.status.error().text();
  EXPECT_EQ(available, 0u) << "the child wrote into the runner's pipe";
}

}  // namespace
}  // namespace quarn::sys
