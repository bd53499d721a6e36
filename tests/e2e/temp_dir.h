// A fresh folder under the system's temporary folder, removed with its
// content when the object goes away.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace quarn::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    std::uniform_int_distribution<unsigned long long> dist;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() / ("quarn-test-" + std::to_string(dist(rd)));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view relative) const { return (path_ / relative).string(); }

  // Writes `content` to `relative`, creating its folders.
  std::string write(std::string_view relative, std::string_view content) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

 private:
  std::filesystem::path path_;
};

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::perms modeOf(const std::string& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// The permissions that a file or folder written with `mode` shows. Windows
// has only the read-only attribute, which a mode without the owner's write
// bit sets; folders show everything there.
inline std::filesystem::perms shownMode(int mode, bool folder = false) {
#ifdef _WIN32
  if (folder) return std::filesystem::perms::all;
  return std::filesystem::perms((mode & 0200) != 0 ? 0666 : 0444);
#else
  (void)folder;
  return std::filesystem::perms(mode);
#endif
}

// Makes a symbolic link at `link`; false where the system makes none (wine,
// and Windows without the right to), for the test to skip.
inline bool makeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code failed;
  std::filesystem::create_symlink(target, link, failed);
  return !failed && std::filesystem::is_symlink(link);
}

// A "/"-separated path as this system writes it.
inline std::string nativePath(std::string path) {
#ifdef _WIN32
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

}  // namespace quarn::testing
