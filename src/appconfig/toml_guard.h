// A lexical pass over TOML text that refuses shapes the TOML reader cannot
// take safely: key paths so deep that building or freeing the tree would
// exhaust the stack, so many dotted keys that its bookkeeping of them would
// grow quadratic, and non-ASCII text where the reader tests for white space,
// which its white-space test does not survive for many code points: outside
// strings and comments (where TOML never has any), and right after a
// backslash in a multi-line basic string (where only those code points are
// refused). It knows where strings, keys and values are as the grammar does.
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
