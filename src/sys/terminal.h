// Console tests and input.
#pragma once

#include <string>

#include "base/error.h"
#include "sys/context.h"
#include "sys/streams.h"

namespace quarn::sys {

// True only when `in` is the process's own standard input and that is an
// interactive console.
bool isTerminal(Input& in);

// in.readLine, except that on the process's own console the
// typed text is not echoed.
Result<std::string> readLineHidden(Context& ctx, Input& in);

}  // namespace quarn::sys
