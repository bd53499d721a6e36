// quarn.exe carries its manifest and version, and talks UTF-8 with lines
// that end in "\n" whatever the console's code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/host_path.h"
#include "sys/exec.h"

namespace quarn {
namespace {

const std::string kBinary = QUARN_BINARY;

// The length comes from SizeofResource because resource data need not end in a zero byte. The
// returned string is a copy, so it stays valid after FreeLibrary. A missing resource gives an
// empty string, which fails the caller's search instead of crashing it.
std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return "";
  HGLOBAL loaded = LoadResource(module, found);
  return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
}

TEST(ProgramWindowsTest, ManifestSetsTheUtf8CodePage) {
  // As a data file the program is only mapped for reading its resources; none of its code runs.
  HMODULE exe = LoadLibraryExW(fsPath(kBinary).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  std::string manifest = resourceText(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  FreeLibrary(exe);
  EXPECT_NE(manifest.find(
                "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
                "UTF-8</activeCodePage>"),
            std::string::npos)
      << manifest;
}

TEST(ProgramWindowsTest, VersionInformationIsTheProjects) {
  std::wstring path = fsPath(kBinary).wstring();
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each 32-bit half of the file version packs two parts, so 1.2.3 would be 0x00010002 in the MS
  // half and 3 in the high word of the LS half.
  const int want[] = {QUARN_VERSION_PARTS};
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), want[0]);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), want[1]);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), want[2]);
  // VerQueryValueW hands out pointers into `info`, so the buffer has to outlive both `fixed` and
  // `text`.
  wchar_t* text = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), fsPath(QUARN_VERSION).wstring());
}

struct Ran {
  Status status;
  std::string out, err;
};

Ran quarnExe(const std::vector<std::string>& args) {
  sys::Context ctx;
  sys::StringOutput out, err;
  Status st = sys::runProcess(ctx, "", kBinary, args, nullptr, &out, &err);
  return {st, out.str(), err.str()};
}

TEST(ProgramWindowsTest, LinesEndInNewlineAlone) {
  Ran r = quarnExe({"version"});
  ASSERT_TRUE(r.status.has_value()) << r.status.error().text() << r.err;
  EXPECT_EQ(r.out, "quarn " QUARN_VERSION "\n");
}

TEST(ProgramWindowsTest, ArgumentsArriveAsUtf8) {
  // The bytes spell "déploy 日". A Western code page has é but not 日, so a detour through one would
  // lose the second. The space also shows that one argument stays one.
  Ran r = quarnExe({"d\xc3\xa9ploy \xe6\x97\xa5"});
  ASSERT_FALSE(r.status.has_value());
  EXPECT_EQ(r.status.error().text(), "exit status 2");
  EXPECT_EQ(r.err,
            "Error: unknown command \"d\xc3\xa9ploy \xe6\x97\xa5\" for \"quarn\"\n"
            "Run 'quarn --help' for usage.\n");
}

}  // namespace
}  // namespace quarn
