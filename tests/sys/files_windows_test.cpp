// Files on Windows: wide paths, the atomic replace, drive and device roots,
// and modes as the read-only attribute.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/host_path.h"
#include "sys/files.h"
#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Names go through fsPath and utf8Path in both directions, so they can be compared as UTF-8 bytes
// whatever the code page. Sorting is needed because the iterator promises no order.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fsPath(dir)))
    names.push_back(utf8Path(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// A failed lookup is recorded as a test failure but does not stop the test.
// INVALID_FILE_ATTRIBUTES has all bits set, so the result is then true.
bool readOnly(const std::string& path) {
  DWORD attributes = GetFileAttributesW(fsPath(path).c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Each test gets a folder of its own, and file() builds names in it that work only if paths stay
// wide all the way to the system.
class FilesWindowsTest : public ::testing::Test {
 protected:
  // A name no ANSI code page holds, so that narrow paths would fail.
  std::string file(const std::string& name) const { return dir_ / ("\xe6\x97\xa5-" + name); }

  TempDir dir_;
};

TEST_F(FilesWindowsTest, WritesAndReadsThroughWidePaths) {
  std::string content(200000, 'x');
  // The 8 bytes are a NUL, four letters, CR, LF and 0x1A. Text mode would change the line ending
  // and could take 0x1A for the end of the file, so both directions have to be binary.
  content += std::string("\0tail\r\n\x1a", 8);
  ASSERT_TRUE(writeFileAtomic(file("f"), content, 0600));
  auto got = readFile(file("f"));
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(*got, content);
  EXPECT_TRUE(fileExists(file("f")));
  EXPECT_TRUE(pathExists(file("f")));
  EXPECT_FALSE(fileExists(file("g")));
  EXPECT_FALSE(pathExists(file("g")));
  // The dash also ends the hex escape: without it the f, itself a hex digit, would be read as part
  // of the last byte.
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"\xe6\x97\xa5-f"});
  // The same without waiting for the disk.
  ASSERT_TRUE(writeFileAtomicUnsynced(file("f"), "again\n", 0600));
  EXPECT_EQ(readFile(file("f")).value_or(""), "again\n");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"\xe6\x97\xa5-f"});
}

TEST_F(FilesWindowsTest, MissingFileIsNotFound) {
  // Windows has separate error codes for a missing file and a missing folder on the way to it.
  // Both must count as not found.
  for (const std::string& path : {file("missing"), dir_ / "no/such/folder/file"}) {
    auto got = readFile(path);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().isNotFound()) << got.error().text();
    EXPECT_EQ(got.error().text().rfind("open " + path + ": ", 0), 0u) << got.error().text();
  }
}

TEST_F(FilesWindowsTest, ReadingAFolderIsAnotherError) {
  auto got = readFile(dir_.path());
  ASSERT_FALSE(got.has_value());
  EXPECT_FALSE(got.error().isNotFound());
  // Unlike on POSIX, the failure already comes when the folder is opened, so the message begins
  // with open and not read.
  EXPECT_EQ(got.error().text().rfind("open " + dir_.path() + ": ", 0), 0u) << got.error().text();
}

TEST_F(FilesWindowsTest, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  std::string path = file("config.toml");
  std::ofstream(fsPath(path), std::ios::binary) << "old content that is longer than the new\n";
  ASSERT_TRUE(writeFileAtomic(path, "new\n", 0600));
  EXPECT_EQ(readFile(path).value_or(""), "new\n");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"\xe6\x97\xa5-config.toml"});
}

TEST_F(FilesWindowsTest, FailedReplaceLeavesNoTemporaryFile) {
  std::string path = file("target");
  ASSERT_TRUE(makeDirs(path + "\\inside", 0700));
  auto st = writeFileAtomic(path, "secret", 0600);
  ASSERT_FALSE(st.has_value());
  // By now the content has been written, and the replace fails because a folder holds the target
  // name. The listing below shows that the temporary file went away.
  EXPECT_EQ(st.error().text().rfind("rename " + path + ": ", 0), 0u) << st.error().text();
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"\xe6\x97\xa5-target"});
}

TEST_F(FilesWindowsTest, AtomicWriteRemovesLeftoversOfDeadWrites) {
  for (const char* name : {".settings.tmp123", ".settings.tmp456", ".settings.tmpx1", ".other.tmp1",
                           "settings.tmp1", ".settings.tmp"}) {
    std::ofstream(fsPath(dir_ / name)) << "token\n";
  }
  // A write still going on holds its lock.
  HANDLE live = CreateFileW(fsPath(dir_ / ".settings.tmp456").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  // The handle shares deletion on purpose. Otherwise a sharing violation alone would keep the
  // file, and the test would pass even if the lock were ignored.
  ASSERT_NE(live, INVALID_HANDLE_VALUE);
  OVERLAPPED marker{};
  // Together the two halves give offset 0x7FFFFFFFFFFFFFFE, far past any content. Windows allows
  // locks beyond the end of a file, and its locks block reads and writes of the locked range, so
  // one out there leaves the content readable. It conflicts only with requests that cover this
  // same byte.
  marker.Offset = 0xFFFFFFFE;
  marker.OffsetHigh = 0x7FFFFFFF;
  // Without the flag to fail at once this call would wait for a lock held elsewhere, but the file
  // was just created here and nothing else locks it.
  ASSERT_TRUE(LockFileEx(live, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &marker));

  ASSERT_TRUE(writeFileAtomic(dir_ / "settings", "new\n", 0600));
  CloseHandle(live);
  // Of the six names only .settings.tmp123 is gone: it matches the pattern and nobody holds it.
  EXPECT_EQ(entries(dir_.path()),
            (std::vector<std::string>{".other.tmp1", ".settings.tmp", ".settings.tmp456",
                                      ".settings.tmpx1", "settings", "settings.tmp1"}));
  EXPECT_EQ(readFile(dir_ / "settings").value_or(""), "new\n");
}

TEST_F(FilesWindowsTest, AtomicWriteIntoMissingFolderIsNotFound) {
  std::string path = dir_ / "no\\such\\file";
  auto st = writeFileAtomic(path, "x", 0600);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().isNotFound());
  EXPECT_EQ(st.error().text().rfind("open " + path + ": ", 0), 0u) << st.error().text();
}

// What decides is the owner's write bit, 0200. It is set in 0600, 0644 and 0700, and absent from
// 0400, 0444 and 0, which give a read-only file.
TEST_F(FilesWindowsTest, ModesBecomeTheReadOnlyAttribute) {
  const struct {
    int mode;
    bool readOnly;
  } cases[] = {{0600, false}, {0644, false}, {0700, false}, {0400, true}, {0444, true}, {0, true}};
  for (const auto& c : cases) {
    // Formatted in octal, so 0600 gives a name ending in m600. The failure messages print the same
    // mode in decimal, as 384.
    std::string path = file(fmt::format("m{:o}", c.mode));
    ASSERT_TRUE(writeFileAtomic(path, "x", c.mode)) << c.mode;
    EXPECT_EQ(readOnly(path), c.readOnly) << c.mode;
    // setMode goes both ways and never fails for bits Windows lacks.
    ASSERT_TRUE(setMode(path, c.readOnly ? 0600 : 0444)) << c.mode;
    EXPECT_EQ(readOnly(path), !c.readOnly) << c.mode;
    // Ends writable in every case, because Windows refuses a plain delete of a read-only file.
    ASSERT_TRUE(setMode(path, 0600)) << c.mode;
  }
  auto missing = setMode(file("missing"), 0600);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().isNotFound());
  EXPECT_EQ(missing.error().text().rfind("chmod " + file("missing") + ": ", 0), 0u);
}

TEST_F(FilesWindowsTest, MakeDirsFromEveryKindOfRoot) {
  // The temporary folder is on a drive; the same folder as a device path
  // and with forward slashes must work as well.
  const std::string drive = dir_.path();
  // The paths below are built on this one, so it must have a root that windowsRoot recognises.
  ASSERT_FALSE(windowsRoot(drive).empty()) << drive;
  const std::string paths[] = {
      drive + "\\a\\b\\c",
      "\\\\?\\" + resolveHostPath(drive, "device\\x\\y"),
      slashHostPath(drive) + "/slashes/x/",
      drive + "\\double\\\\sep",
  };
  // The list covers a plain drive path, a device path, forward slashes with a trailing one, and a
  // doubled separator. The device prefix turns off the system's own path clean-up, so what follows
  // it must be absolute and use backslashes.
  for (const std::string& path : paths) {
    ASSERT_TRUE(makeDirs(path, 0700)) << path;
    EXPECT_TRUE(fs::is_directory(fsPath(path))) << path;
    // Existing folders are fine.
    EXPECT_TRUE(makeDirs(path, 0700)) << path;
  }
  // Looks the folders up by their ordinary names, which shows that the device path and the doubled
  // separator led to the same place as the simple form.
  EXPECT_TRUE(fs::is_directory(fsPath(drive + "\\device\\x\\y")));
  EXPECT_TRUE(fs::is_directory(fsPath(drive + "\\double\\sep")));
}

TEST_F(FilesWindowsTest, MakeDirsOverAFileFailsNamingIt) {
  std::string blocker = file("file");
  std::ofstream(fsPath(blocker)) << "x";
  // Both paths must name the file in the way. For the one below it, not found would mislead, since
  // the parent exists but is no folder.
  for (const std::string& path : {blocker, blocker + "\\sub"}) {
    auto st = makeDirs(path, 0700);
    ASSERT_FALSE(st.has_value()) << path;
    EXPECT_FALSE(st.error().isNotFound());
    EXPECT_EQ(st.error().text().rfind("mkdir " + blocker + ": ", 0), 0u) << st.error().text();
  }
}

TEST_F(FilesWindowsTest, MakeDirsOnAMissingShareIsNotFound) {
  // The server and the share are the root, never folders to make.
  auto st = makeDirs("\\\\quarn-no-such-host.invalid\\share\\a\\b", 0700);
  ASSERT_FALSE(st.has_value());
  // The first folder below the share is the one named, so the walk neither tried to create the
  // share nor went on to b. Names ending in .invalid are reserved and never resolve.
  EXPECT_EQ(st.error().text().rfind("mkdir \\\\quarn-no-such-host.invalid\\share\\a: ", 0), 0u)
      << st.error().text();
}

}  // namespace
}  // namespace quarn::sys
