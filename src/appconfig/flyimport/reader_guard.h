// The TOML reader tests some characters for white space with a function
// that has no answer for them (U+00A1-U+0499, U+2C5E-U+2FFF, U+3001-U+3057,
// U+FB26-U+FEFE) and then runs into undefined behaviour. It asks outside
// strings and after a backslash in a multi-line basic string; this pass
// refuses those characters at exactly those places before the reader sees
// them. Strings and comments may hold them freely.
#pragma once

#include <string_view>

#include "base/error.h"

namespace quarn::flyimport {

// Errors read "toml: line %d: ..." like the reader's own.
Status checkReaderCharacters(std::string_view text);

}  // namespace quarn::flyimport
