// Reading what a command is given on standard input as one more wait of its
// context, so that Ctrl-C ends a read that sits at a terminal prompt or on a
// pipe that nobody closes.
#pragma once

#include <iosfwd>
#include <string>

#include "base/error.h"
#include "sys/context.h"

namespace quarn::sys {

// One line: up to and including the first newline, or to the end of input
// (empty at the end). A failed read is an error, never the end of input; a
// cancelled context gives Error::canceled() and nothing of what was read.
Result<std::string> readLine(Context& ctx, std::istream& in);

// Everything up to the end of input, with the same errors.
Result<std::string> readAll(Context& ctx, std::istream& in);

// The process's own standard input, read from the system without the stream
// buffer of std::cin: one line (taking no byte past its newline) or
// everything. readLine and readAll use it when `in` is std::cin; any other
// stream cannot be waited on and is read as it is.
Result<std::string> readStandardInput(Context& ctx, bool oneLine);

}  // namespace quarn::sys
