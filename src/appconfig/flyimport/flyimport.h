// Converts the text of a fly.toml into quarn configs. Every key of the file
// is converted, dropped with a warning that says why, or reported as
// unknown. Pure: no files, no network, no output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "appconfig/config.h"
#include "base/error.h"

namespace quarn::flyimport {

// A Fly process group that becomes an app of its own.
struct SplitApp {
  std::string Group;
  appconfig::Config Config;
};

struct FlyImport {
  appconfig::Config Config;
  // Ascending by group name.
  std::vector<SplitApp> Split;
  // In the order they were raised; no line ends.
  std::vector<std::string> Warnings;
};

Result<FlyImport> ImportFly(std::string_view data);

}  // namespace quarn::flyimport
