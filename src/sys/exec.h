// Child processes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "sys/context.h"
#include "sys/streams.h"

namespace quarn::sys {

// Runs `program` (looked up on PATH when it has no directory part) in `dir`
// (empty: the current one) and waits for it. A null stream is the null
// device; a stream that is one of the process's own (standard_streams.h)
// is handed to the child directly, any other is fed or captured through a
// pipe: an Input is read to its end before the child starts. Cancelling
// `ctx` kills the child. A non-zero exit is an error that names the status
// ("exit status 1").
using ExecFunc = std::function<Status(
    Context& ctx, const std::string& dir, const std::string& program,
    const std::vector<std::string>& args, Input* in, Output* out, Output* err)>;

Status runProcess(Context& ctx, const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args, Input* in, Output* out, Output* err);

}  // namespace quarn::sys
