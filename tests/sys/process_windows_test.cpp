// The process on Windows: its environment, the console it runs in, Ctrl-C
// and the start from Explorer, looked at from inside quarn-test-child.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "base/host_path.h"
#include "sys/config_dir.h"
#include "sys/exec.h"
#include "sys/files.h"
#include "sys/process.h"
#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

using testing::TempDir;

const std::string kChild = QUARN_TEST_CHILD;

std::string run(const std::string& program, const std::vector<std::string>& args) {
  Context ctx;
  StringOutput out, err;
  Status st = runProcess(ctx, "", program, args, nullptr, &out, &err);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().text()) << "\n" << err.str();
  return out.str();
}

TEST(ProcessWindowsTest, EnvironmentIsReadAsUtf8) {
  const std::wstring value = L"C:\\Users\\Jos\u00e9\\AppData\\Roaming \u65e5\u672c";
  SetEnvironmentVariableW(L"QUARN_TEST_VALUE", value.c_str());
  EXPECT_EQ(getEnv("QUARN_TEST_VALUE"),
            "C:\\Users\\Jos\xc3\xa9\\AppData\\Roaming \xe6\x97\xa5\xe6\x9c\xac");
  // Longer than a first guess at the size.
  const std::wstring longValue(5000, L'v');
  SetEnvironmentVariableW(L"QUARN_TEST_VALUE", longValue.c_str());
  EXPECT_EQ(getEnv("QUARN_TEST_VALUE"), std::string(5000, 'v'));
  SetEnvironmentVariableW(L"QUARN_TEST_VALUE", nullptr);
  EXPECT_EQ(getEnv("QUARN_TEST_VALUE"), "");
}

TEST(ProcessWindowsTest, SettingsLiveInAppData) {
  TempDir dir;
  const std::string appData = dir / "Jos\xc3\xa9\\AppData\\Roaming";
  const std::string saved = getEnv("AppData");
  SetEnvironmentVariableW(L"AppData", fsPath(appData).c_str());
  auto found = userConfigDir(getEnv);
  SetEnvironmentVariableW(L"AppData", fsPath(saved).c_str());
  ASSERT_TRUE(found.has_value()) << found.error().text();
  EXPECT_EQ(*found, appData);
  // The folder can be made and written below, whatever its name.
  const std::string settings = resolveHostPath(*found, "quarn\\config.toml");
  ASSERT_TRUE(makeDirs(hostDirName(settings), 0700));
  ASSERT_TRUE(writeFileAtomic(settings, "token = 't'\n", 0600));
  EXPECT_EQ(readFile(settings).value_or(""), "token = 't'\n");
}

TEST(ProcessWindowsTest, ExplorerStartIsOnlyAStartByExplorer) {
  // A console of its own, which wine in a terminal also gives, is not enough.
  EXPECT_EQ(run(kChild, {"console", "explorer"}), "no\n");
  EXPECT_EQ(run(kChild, {"pty", "explorer"}), "no\n");
  EXPECT_EQ(run(kChild, {"explorer"}), "no\n");
  // Started by a program of that name into a console of its own.
  TempDir dir;
  const std::string explorer = dir / "explorer.exe";
  std::filesystem::copy_file(fsPath(kChild), fsPath(explorer));
  EXPECT_EQ(run(explorer, {"console", "explorer"}), "yes\n");
  EXPECT_EQ(run(explorer, {"pty", "explorer"}), "yes\n");
}

TEST(ProcessWindowsTest, OnlyAConsoleIsATerminal) {
  // The child's input is the null device, then a pipe: neither is a console.
  EXPECT_EQ(run(kChild, {"terminal"}), "no\n");
  Context ctx;
  StringInput in("typed\n");
  StringOutput out;
  ASSERT_TRUE(runProcess(ctx, "", kChild, {"terminal"}, &in, &out, nullptr));
  EXPECT_EQ(out.str(), "no\n");
  EXPECT_EQ(run(kChild, {"pty", "terminal", "conin"}), "yes\n");
}

TEST(ProcessWindowsTest, AConsoleShowsUtf8WhileTheProgramRuns) {
  const std::string pages = run(kChild, {"pty", "codepages"});
  const std::string before = pages.substr(0, pages.find('\n'));
  EXPECT_NE(before, "65001") << pages;
  EXPECT_EQ(pages, before + "\n65001\n" + before + "\n");
}

TEST(ProcessWindowsTest, FirstCtrlCCancelsAndLaterOnesAreSwallowed) {
  EXPECT_EQ(run(kChild, {"console", "interrupt"}), "canceled\nstill running\n");
}

TEST(ProcessWindowsTest, CtrlCEndsARunningChild) {
  EXPECT_EQ(run(kChild, {"console", "interrupt-child"}), "context canceled\n");
}

}  // namespace
}  // namespace quarn::sys
