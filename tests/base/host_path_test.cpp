#include "base/host_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace quarn {
namespace {

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

// Having a root does not make a path absolute: C:quarn.toml has the root C: but still depends on
// the current folder of that drive. A single leading slash counts as absolute although it names no
// drive. A digit is not a drive letter, so 1:\x has no root.
TEST(HostPathTest, WindowsRoots) {
  const struct {
    const char* path;
    const char* root;
    bool absolute;
  } cases[] = {
      {"C:\\Users\\u", "C:\\", true},
      {"c:/Users/u", "c:/", true},
      {"C:quarn.toml", "C:", false},
      {"\\\\server\\share\\app\\quarn.toml", "\\\\server\\share\\", true},
      {"//server/share", "//server/share", true},
      {"\\\\?\\C:\\long\\path", "\\\\?\\C:\\", true},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\", true},
      {"\\rooted\\x", "\\", true},
      {"/rooted/x", "/", true},
      {"sub\\quarn.toml", "", false},
      {"1:\\x", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowsRoot(c.path), c.root) << c.path;
    EXPECT_EQ(isAbsoluteHostPath(c.path, W), c.absolute) << c.path;
  }
  EXPECT_TRUE(isAbsoluteHostPath("/srv/app", P));
  EXPECT_FALSE(isAbsoluteHostPath("C:\\app", P));
  EXPECT_FALSE(isAbsoluteHostPath("\\\\server\\share", P));
}

TEST(HostPathTest, WindowsCleaning) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"sub/quarn.toml", "sub\\quarn.toml"},
      {"a\\\\b//c\\", "a\\b\\c"},
      {".\\a\\.\\b", "a\\b"},
      {"a\\..\\..\\b", "..\\b"},
      {"", "."},
      {"a\\..", "."},
      {"C:\\a\\..\\..\\b", "C:\\b"},
      {"C:/x/./y/", "C:\\x\\y"},
      {"C:..\\x", "C:..\\x"},
      {"C:", "C:."},
      {"\\..\\x", "\\x"},
      {"//server/share/a/../..", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share\\"},
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cleanHostPath(c.path, W), c.want) << c.path;
  // The other style keeps the "/"-only rules, backslashes being plain characters.
  EXPECT_EQ(cleanHostPath("a//b/../c\\d", P), "a/c\\d");
}

TEST(HostPathTest, FolderAndNameOfAFile) {
  const struct {
    PathStyle style;
    const char* path;
    const char* dir;
    const char* base;
  } cases[] = {
      {W, "sub\\quarn.toml", "sub", "quarn.toml"},
      {W, "sub/deeper\\quarn.toml", "sub\\deeper", "quarn.toml"},
      {W, "quarn.toml", ".", "quarn.toml"},
      {W, ".\\fly.toml", ".", "fly.toml"},
      {W, "C:\\quarn.toml", "C:\\", "quarn.toml"},
      {W, "C:fly.toml", "C:.", "fly.toml"},
      {W, "\\\\server\\share\\fly.toml", "\\\\server\\share\\", "fly.toml"},
      {W, "deploy\\", "deploy", "deploy"},
      {W, "\\\\?\\C:\\dir\\file", "\\\\?\\C:\\dir\\", "file"},
      {P, "sub/quarn.toml", "sub", "quarn.toml"},
      {P, "sub\\quarn.toml", ".", "sub\\quarn.toml"},
      {P, "/quarn.toml", "/", "quarn.toml"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostDirName(c.path, c.style), c.dir) << c.path;
    EXPECT_EQ(hostBaseName(c.path, c.style), c.base) << c.path;
  }
}

// A path with a root of its own replaces the folder and is returned as written, so /ctx keeps its
// forward slash. Joining C: and ctx adds no separator, because C:\ctx would mean the root of the
// drive instead of its current folder.
TEST(HostPathTest, ResolvingAgainstAFolder) {
  const struct {
    PathStyle style;
    const char* dir;
    const char* path;
    const char* want;
  } cases[] = {
      {W, "svc", "app", "svc\\app"},
      {W, "svc", "docker/prod.Dockerfile", "svc\\docker\\prod.Dockerfile"},
      {W, "svc\\app", "../Dockerfile", "svc\\Dockerfile"},
      {W, ".", "Dockerfile", "Dockerfile"},
      {W, "svc", "D:\\ctx", "D:\\ctx"},
      {W, "svc", "/ctx", "/ctx"},
      {W, "svc", "\\\\host\\share\\ctx", "\\\\host\\share\\ctx"},
      {W, "svc", "D:ctx", "D:ctx"},
      {W, "C:", "ctx", "C:ctx"},
      {W, "C:\\", "ctx", "C:\\ctx"},
      {W, "\\\\?\\C:\\dir\\", ".f.tmp", "\\\\?\\C:\\dir\\.f.tmp"},
      {P, "svc", "app", "svc/app"},
      {P, "svc/app", "../Dockerfile", "svc/Dockerfile"},
      {P, "svc", "/ctx", "/ctx"},
      {P, ".", "Dockerfile", "Dockerfile"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveHostPath(c.dir, c.path, c.style), c.want) << c.dir << " + " << c.path;
}

TEST(HostPathTest, SlashForm) {
  EXPECT_EQ(slashHostPath("deploy\\quarn.worker.toml", W), "deploy/quarn.worker.toml");
  EXPECT_EQ(slashHostPath("odd\\name", P), "odd\\name");
}

TEST(HostPathTest, FilesystemPathsCarryUtf8BothWays) {
  const std::string name = "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.toml";
  std::filesystem::path p = fsPath(name);
  // Compared without printing: the system's GoogleTest cannot print UTF-8 strings.
  EXPECT_TRUE(p.u8string() == u8"café-日本.toml");
  EXPECT_EQ(utf8Path(p), name);

  // The same name reaches the disk and comes back unchanged.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              fsPath("quarn-h\xc3\xb6st-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // folder is listed and removed.
  std::ofstream(dir / p) << "x";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(utf8Path(e.path().filename()));
  // Removal comes before the comparison, so a mismatch leaves no folder behind.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(names, std::vector<std::string>{name});
}

}  // namespace
}  // namespace quarn
