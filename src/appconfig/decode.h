// Reading quarn.toml strictly into a Config.
#pragma once

#include <string_view>

#include "appconfig/config.h"
#include "base/error.h"

namespace quarn::appconfig {

// Parses the whole file, maps it onto Config and applies SetDefaults; it
// does not validate. Fails with "reading config: toml: ..." for TOML syntax,
// wrong types and bad sizes or durations, else with "unknown keys in
// config: " and a report quoting the file at each key that matches nothing.
Result<Config> Decode(std::string_view text);

}  // namespace quarn::appconfig
