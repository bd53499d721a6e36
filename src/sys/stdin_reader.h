// Reading what a command is given on standard input as one more wait of its
// context, so that Ctrl-C ends a read that sits at a terminal prompt or on a
// pipe that nobody closes.
#pragma once

#include <string>

#include "base/error.h"
#include "sys/context.h"

namespace quarn::sys {

// The process's own standard input, read from the system without a buffer
// of ours: one line (taking no byte past its newline) or everything, with
// the errors of Input (streams.h).
Result<std::string> readStandardInput(Context& ctx, bool oneLine);

}  // namespace quarn::sys
