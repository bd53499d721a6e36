// Where each system keeps a user's configuration, as pure rules over an
// environment lookup so that both systems' rules can be tested anywhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quarn::sys {

using EnvLookup = std::function<std::string(std::string_view)>;

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
Result<std::string> unixConfigDir(const EnvLookup& getenv);

// %AppData%.
Result<std::string> windowsConfigDir(const EnvLookup& getenv);

}  // namespace quarn::sys
