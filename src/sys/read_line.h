// One line of input as the terminal functions return it.
#pragma once

#include <iosfwd>
#include <string>

#include "base/error.h"

namespace quarn::sys {

// Up to and including the first newline, or to the end of input (empty at
// the end); only a failing stream is an error.
Result<std::string> readLine(std::istream& in);

}  // namespace quarn::sys
