// Console tests and input.
#pragma once

#include <iosfwd>
#include <string>

#include "base/error.h"
#include "sys/context.h"

namespace quarn::sys {

// True only when `in` is the process's own standard input and that is an
// interactive console.
bool isTerminal(std::istream& in);

// readLine of stdin_reader.h, except that on the process's own console the
// typed text is not echoed.
Result<std::string> readLineHidden(Context& ctx, std::istream& in);

}  // namespace quarn::sys
