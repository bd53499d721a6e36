// A folder of the fuzz target's own under the system's temporary folder,
// removed with its content when the process ends normally.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn::fuzzing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view relative) const;
  // Writes `content` to `relative`, creating its folders.
  void write(std::string_view relative, std::string_view content) const;
  // Removes everything inside the folder `relative`, which stays.
  void clear(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace quarn::fuzzing
