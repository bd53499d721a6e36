// Any bytes as the settings file. What reads from them, written back as a
// login writes the file, must read as the same settings again, and must
// come out byte for byte as that file when written once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/env.h"
#include "cli/settings.h"
#include "scratch_dir.h"

namespace {

struct Fixture {
  quarn::fuzzing::ScratchDir dir;
  quarn::cli::Env env;

  Fixture() {
    env.Getenv = [](std::string_view) { return std::string(); };
    env.SettingsPath = dir.file("config.toml");
  }

  quarn::Result<quarn::cli::Settings> read(std::string_view content) {
    dir.write("config.toml", content);
    return quarn::cli::readSettingsFile(env);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  quarn::Result<quarn::cli::Settings> first =
      fixture.read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!first) {
    if (first.error().text().empty()) std::abort();
    return 0;
  }
  const std::string written = quarn::cli::encodeSettings(*first);
  quarn::Result<quarn::cli::Settings> again = fixture.read(written);
  if (!again || !(*again == *first)) std::abort();
  if (quarn::cli::encodeSettings(*again) != written) std::abort();
  return 0;
}
