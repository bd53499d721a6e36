// A lexical pass over TOML text that refuses shapes the TOML reader cannot
// take safely: key paths so deep that building or freeing the tree would
// exhaust the stack, so many dotted keys that its bookkeeping of them would
// grow quadratic, and non-ASCII text where the reader tests for white space
// (outside strings and comments, and after a backslash in a multi-line
// basic string), which its white-space test does not survive.
#pragma once

#include <string_view>

#include "base/error.h"

namespace quarn::appconfig {

// The most dots along one path of keys: header, key and enclosing values.
inline constexpr int kMaxKeyDepth = 100;
// The most dots in keys of the whole text.
inline constexpr int kMaxKeyDots = 10000;

// Errors read "toml: line %d: ..." like the reader's own.
Status checkTomlShape(std::string_view text);

}  // namespace quarn::appconfig
