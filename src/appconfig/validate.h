// The rules a config must satisfy before it is deployed, and the text
// patterns that other parts of the program check names with.
#pragma once

#include <string_view>

#include "appconfig/config.h"
#include "base/error.h"

namespace quarn::appconfig {

// Every broken rule's message, in rule order, joined by "\n"; changes nothing.
Status Validate(const Config& cfg);

// At most 253 bytes and a lowercase hostname, optionally under "*.".
bool ValidHostname(std::string_view host);

// Between 1gb and 500gb, both included; else
// "volume size %s must be between 1gb and 500gb".
Status CheckVolumeSize(Size size);

// App names and organisation slugs: 1 to 63 lowercase letters, digits and
// hyphens, not starting or ending with a hyphen.
bool matchesNamePattern(std::string_view text);
// Environment variable and secret names: letters, digits and underscores,
// not starting with a digit.
bool matchesVariableName(std::string_view text);
// Volume names: 1 to 30 lowercase letters, digits and underscores, not
// starting with an underscore.
bool matchesVolumeName(std::string_view text);
// The shape of a lowercase hostname, without its length bound.
bool matchesHostnamePattern(std::string_view text);

// Variable names have no bound of their own; longer ones than this are
// refused all the same, so that no message quoting one grows without end.
inline constexpr size_t kMaxVariableName = 1024;

}  // namespace quarn::appconfig
