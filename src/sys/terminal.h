// Console tests and input.
#pragma once

#include <iosfwd>
#include <string>

#include "base/error.h"

namespace quarn::sys {

// True only when `in` is the process's own standard input and that is an
// interactive console.
bool isTerminal(std::istream& in);

// Reads one line (up to and including the first newline, or to the end of
// input). When `in` is the process's own console the typed text is not
// echoed; any other reader is read as it is.
Result<std::string> readLineHidden(std::istream& in);

}  // namespace quarn::sys
