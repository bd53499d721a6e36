// A fresh folder under the system's temporary folder, removed with all its
// content at the end of the test.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "base/host_path.h"

namespace quarn::sys::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    std::filesystem::path dir;
    do {
      dir = std::filesystem::temp_directory_path() / ("quarn-sys-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(dir));
    path_ = utf8Path(dir);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(fsPath(path_), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(fsPath(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace quarn::sys::testing
