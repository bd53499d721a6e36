/*
 * Exercises whole-file reads, atomic writes, folder creation, modes and existence checks against a
 * real POSIX file system. Each test gets its own temporary folder and runs under a fixed umask, so
 * exact mode bits can be compared. Tests of the atomic write also list the folder afterwards,
 * where an extra name means a temporary file was left behind. Umask, signal handling and size
 * limits belong to the whole process, so a test that changes one puts it back.
 */
#include "sys/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

using testing::TempDir;

// Follows symbolic links, since it calls stat and not lstat. The mask drops the file type bits but
// keeps the set-id and sticky bits, so an unexpected one of those fails a comparison too. If stat
// fails, the zeroed struct gives 0.
int modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return static_cast<int>(st.st_mode & 07777);
}

// The iterator yields names in no fixed order, hence the sort. Dotfiles are included, which is
// what makes leftover temporary files show up.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets up files without the code under test. The stream is a temporary, so it is flushed and
// closed by the end of the statement.
void writePlain(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class FilesTest : public ::testing::Test {
 protected:
  // The umask limits the mode of newly created files. 022 leaves 0600, 0644 and 0700 as they are,
  // while an inherited 077 could turn 0644 into 0600.
  void SetUp() override { oldMask_ = umask(022); }
  void TearDown() override { umask(oldMask_); }

  TempDir dir_;
  mode_t oldMask_ = 0;
};

TEST_F(FilesTest, ReadsWholeFile) {
  std::string content(200000, 'x');
  // The explicit length keeps the leading NUL, at which a plain C string would end. A reader that
  // stops at a NUL or after one buffer would miss part of the 200005 bytes.
  content += std::string("\0tail", 5);
  writePlain(dir_ / "f", content);
  auto got = readFile(dir_ / "f");
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(*got, content);
}

TEST_F(FilesTest, MissingFileIsNotFoundWithSystemMessage) {
  auto got = readFile(dir_ / "missing");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().isNotFound());
  EXPECT_EQ(got.error().text(), "open " + (dir_ / "missing") + ": no such file or directory");
}

TEST_F(FilesTest, ReadingAFolderIsAnotherError) {
  auto got = readFile(dir_.path());
  ASSERT_FALSE(got.has_value());
  EXPECT_FALSE(got.error().isNotFound());
  // POSIX lets a folder be opened for reading, so the failure comes from the read and the message
  // names that step.
  EXPECT_EQ(got.error().text(), "read " + dir_.path() + ": is a directory");
}

TEST_F(FilesTest, AtomicWriteCreatesFileWithMode) {
  for (int mode : {0600, 0644}) {
    // to_string prints decimal, so mode 0600 gives the name f384 and 0644 gives f420.
    std::string path = dir_ / ("f" + std::to_string(mode));
    ASSERT_TRUE(writeFileAtomic(path, "content\n", mode).has_value());
    EXPECT_EQ(readFile(path).value_or(""), "content\n");
    EXPECT_EQ(modeOf(path), mode);
  }
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"f384", "f420"}));
}

TEST_F(FilesTest, AtomicWriteReplacesAndNarrowsAnOpenFile) {
  std::string path = dir_ / "config.toml";
  // Longer than the new content, so writing over it without cutting it short would leave a visible
  // tail.
  writePlain(path, "old content that is longer than the new one\n");
  chmod(path.c_str(), 0644);
  ASSERT_TRUE(writeFileAtomic(path, "new\n", 0600).has_value());
  EXPECT_EQ(readFile(path).value_or(""), "new\n");
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"config.toml"}));
}

// Without the wait for the disk, what a reader can see is the same.
TEST_F(FilesTest, UnsyncedWriteCreatesAndReplacesWhole) {
  std::string path = dir_ / "quarn.toml";
  ASSERT_TRUE(writeFileAtomicUnsynced(path, "first content, the longer one\n", 0644).has_value());
  EXPECT_EQ(modeOf(path), 0644);
  ASSERT_TRUE(writeFileAtomicUnsynced(path, "second\n", 0644).has_value());
  EXPECT_EQ(readFile(path).value_or(""), "second\n");
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"quarn.toml"}));

  ASSERT_TRUE(makeDirs(dir_ / "folder/inside", 0700).has_value());
  // A file cannot be renamed onto a folder, so the last step fails after the content was written.
  auto st = writeFileAtomicUnsynced(dir_ / "folder", "x", 0644);
  ASSERT_FALSE(st.has_value());
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test. The system's reason after it is left open.
  EXPECT_EQ(st.error().text().rfind("rename " + (dir_ / "folder") + ": ", 0), 0u)
      << st.error().text();
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"folder", "quarn.toml"}));
}

TEST_F(FilesTest, AtomicWriteIntoMissingFolderFails) {
  std::string path = dir_ / "no/such/file";
  auto st = writeFileAtomic(path, "x", 0600);
  ASSERT_FALSE(st.has_value());
  // The message names the path the caller gave, not a temporary one, and missing parents are not
  // created.
  EXPECT_EQ(st.error().text(), "open " + path + ": no such file or directory");
}

TEST_F(FilesTest, FailedRenameLeavesNoTemporaryFile) {
  // A folder in the way makes the final step fail after the content was
  // written, which root cannot get around the way it ignores modes.
  std::string path = dir_ / "target";
  ASSERT_TRUE(makeDirs(path + "/inside", 0700).has_value());
  auto st = writeFileAtomic(path, "secret", 0600);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().text().rfind("rename " + path + ": ", 0), 0u) << st.error().text();
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"target"}));
}

TEST_F(FilesTest, FullDiskKeepsTheOldContent) {
  // A file size limit fails the write half-way, as a full disk would.
  std::string path = dir_ / "settings";
  writePlain(path, "old\n");
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // Going over the limit raises SIGXFSZ, which by default ends the process. Once it is ignored,
  // write returns an error instead.
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit oldLimit{};
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  rlimit small = oldLimit;
  // Only the soft limit is lowered, so it can be raised again without privileges. 4096 bytes fit
  // and the rest of the 100000 do not.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto st = writeFileAtomic(path, std::string(100000, 'n'), 0600);
  // Restored ahead of the assertions, because a failing ASSERT leaves the test at once and later
  // tests would inherit the limit.
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().text(), "write " + path + ": file too large");
  EXPECT_EQ(readFile(path).value_or(""), "old\n");
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"settings"}));
}

// Dotfile managers keep the settings file elsewhere and leave a link.
TEST_F(FilesTest, AtomicWriteThroughALinkWritesTheFileItPointsTo) {
  struct Case {
    std::string name;
    std::string linkText;  // what the link at home/settings holds
    std::string writes;    // the file that gets the content
    bool chain = false;    // home/settings -> home/middle -> linkText
  };
  std::vector<Case> cases = {
      {"absolute", dir_ / "store/settings", dir_ / "store/settings"},
      {"relative", "../store/settings", dir_ / "store/settings"},
      {"chain", "../store/settings", dir_ / "store/settings", true},
      {"dangling", dir_ / "store/new", dir_ / "store/new"},
  };
  for (const Case& c : cases) {
    // Every case starts from fresh folders, so links and files of the case before cannot affect
    // the listings.
    std::filesystem::remove_all(dir_ / "home");
    std::filesystem::remove_all(dir_ / "store");
    ASSERT_TRUE(makeDirs(dir_ / "home", 0700).has_value());
    ASSERT_TRUE(makeDirs(dir_ / "store", 0700).has_value());
    writePlain(dir_ / "store/settings", "old token\n");
    std::string link = dir_ / "home/settings";
    if (c.chain) {
      ASSERT_EQ(symlink(c.linkText.c_str(), (dir_ / "home/middle").c_str()), 0);
      // A relative link is resolved from the folder that holds it: middle is home/middle, and
      // ../store/settings leads from home to store/settings.
      ASSERT_EQ(symlink("middle", link.c_str()), 0);
    } else {
      ASSERT_EQ(symlink(c.linkText.c_str(), link.c_str()), 0);
    }

    ASSERT_TRUE(writeFileAtomic(link, "new token\n", 0600).has_value()) << c.name;
    EXPECT_EQ(readFile(c.writes).value_or(""), "new token\n") << c.name;
    EXPECT_EQ(modeOf(c.writes), 0600) << c.name;
    // A rename onto the link itself would have replaced it with a regular file and left the target
    // old.
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name;
    EXPECT_EQ(readFile(link).value_or(""), "new token\n") << c.name;
    std::vector<std::string> home = {"settings"};
    if (c.chain) home = {"middle", "settings"};
    EXPECT_EQ(entries(dir_ / "home"), home) << c.name;
    std::vector<std::string> store = {"settings"};
    // Here the target did not exist, so the write creates it, and store/settings stays beside it
    // untouched.
    if (c.name == "dangling") store = {"new", "settings"};
    EXPECT_EQ(entries(dir_ / "store"), store) << c.name;
  }
}

TEST_F(FilesTest, AtomicWriteThroughALinkLoopFails) {
  std::string path = dir_ / "a";
  // The two links point at each other, so resolving them never reaches a file and has to end in an
  // error.
  ASSERT_EQ(symlink("b", path.c_str()), 0);
  ASSERT_EQ(symlink("a", (dir_ / "b").c_str()), 0);
  auto st = writeFileAtomic(path, "x", 0600);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().text(), "open " + path + ": too many levels of symbolic links");
}

// A write killed half way leaves its temporary file; the next write of the
// same file removes it, unless a live writer still holds it.
TEST_F(FilesTest, AtomicWriteRemovesLeftoversOfDeadWrites) {
  // Just the first name should go. The second is locked, and the others differ from the pattern: a
  // letter after tmp, another target, no leading dot, no digits.
  for (const char* name : {".settings.tmp123", ".settings.tmp456", ".settings.tmpx1", ".other.tmp1",
                           "settings.tmp1", ".settings.tmp"}) {
    writePlain(dir_ / name, "token\n");
  }
  int live = open((dir_ / ".settings.tmp456").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  // A flock belongs to the open file description, so it conflicts with a lock taken through
  // another open even within this process.
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  ASSERT_TRUE(writeFileAtomic(dir_ / "settings", "new\n", 0600).has_value());
  close(live);
  EXPECT_EQ(entries(dir_.path()),
            (std::vector<std::string>{".other.tmp1", ".settings.tmp", ".settings.tmp456",
                                      ".settings.tmpx1", "settings", "settings.tmp1"}));
}

TEST_F(FilesTest, MakeDirsCreatesParentsWithMode) {
  std::string deep = dir_ / "a/b/c";
  ASSERT_TRUE(makeDirs(deep, 0700).has_value());
  EXPECT_EQ(modeOf(dir_ / "a"), 0700);
  EXPECT_EQ(modeOf(dir_ / "a/b"), 0700);
  EXPECT_EQ(modeOf(deep), 0700);
  // An existing folder is fine and keeps its mode.
  chmod(deep.c_str(), 0755);
  // The mode was changed to 0755 first, so a call that set 0700 again on an existing folder would
  // be noticed. The trailing slash must not count as a further folder.
  ASSERT_TRUE(makeDirs(deep + "/", 0700).has_value());
  EXPECT_EQ(modeOf(deep), 0755);
}

TEST_F(FilesTest, MakeDirsOverAFileFails) {
  writePlain(dir_ / "file", "x");
  auto st = makeDirs(dir_ / "file", 0700);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().text(), "mkdir " + (dir_ / "file") + ": not a directory");
  auto below = makeDirs(dir_ / "file/sub", 0700);
  ASSERT_FALSE(below.has_value());
  // Even for file/sub the error names the parent that is in the way, not the path asked for.
  EXPECT_EQ(below.error().text(), "mkdir " + (dir_ / "file") + ": not a directory");
}

TEST_F(FilesTest, SetModeAndFileExists) {
  std::string path = dir_ / "f";
  EXPECT_FALSE(fileExists(path));
  writePlain(path, "x");
  EXPECT_TRUE(fileExists(path));
  ASSERT_TRUE(setMode(path, 0600).has_value());
  EXPECT_EQ(modeOf(path), 0600);
  auto missing = setMode(dir_ / "missing", 0600);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().isNotFound());
  EXPECT_EQ(missing.error().text(), "chmod " + (dir_ / "missing") + ": no such file or directory");
}

TEST_F(FilesTest, APathExistsAsALinkEvenWhenTheLinkLeadsNowhere) {
  std::string link = dir_ / "link";
  EXPECT_FALSE(pathExists(link));
  ASSERT_EQ(symlink("missing", link.c_str()), 0);
  // The link itself counts for pathExists, while fileExists follows it. Creating the target later
  // turns the second answer to true without touching the link.
  EXPECT_TRUE(pathExists(link));
  EXPECT_FALSE(fileExists(link));
  writePlain(dir_ / "missing", "x");
  EXPECT_TRUE(pathExists(link));
  EXPECT_TRUE(fileExists(link));
}

}  // namespace
}  // namespace quarn::sys
