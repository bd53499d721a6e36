#include "scratch_dir.h"

#include <fstream>
#include <random>

namespace quarn::fuzzing {

ScratchDir::ScratchDir() {
  std::random_device rd;
  std::uniform_int_distribution<unsigned long long> dist;
  do {
    path_ = std::filesystem::temp_directory_path() / ("quarn-fuzz-" + std::to_string(dist(rd)));
  } while (!std::filesystem::create_directory(path_));
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::file(std::string_view relative) const {
  return (path_ / relative).string();
}

void ScratchDir::write(std::string_view relative, std::string_view content) const {
  std::filesystem::path p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  // A new file rather than one cut short: some file systems write a file
  // that is truncated and rewritten out to the disk at once.
  std::error_code ignored;
  std::filesystem::remove(p, ignored);
  std::ofstream(p, std::ios::binary)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
}

void ScratchDir::clear(std::string_view relative) const {
  for (const auto& entry : std::filesystem::directory_iterator(path_ / relative))
    std::filesystem::remove_all(entry.path());
}

}  // namespace quarn::fuzzing
