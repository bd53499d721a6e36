// Writing a Config as quarn.toml text.
#pragma once

#include <string>

#include "appconfig/config.h"

namespace quarn::appconfig {

// The TOML text of the config: plain values before tables, one header per
// table, map entries sorted, sizes and durations in their canonical text.
// Every record has such a text, so writing cannot fail.
std::string Marshal(const Config& cfg);

}  // namespace quarn::appconfig
