// Interrupt handling for the life of one command.
#pragma once

#include "sys/context.h"

namespace quarn::sys {

// While alive, the first interrupt (Ctrl-C; on Windows also Ctrl-Break)
// cancels `ctx`; further interrupts are swallowed so the command can end by
// itself. Child processes still receive the default handling. On POSIX
// systems SIGPIPE is ignored for the same time, so that writing into a
// closed pipe (output piped into `head`) is a write error, not the end of
// the process. One guard at a time per process.
class InterruptGuard {
 public:
  explicit InterruptGuard(Context& ctx);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Windows only: the program was started by a double-click in Explorer rather
// than from a console. Always false elsewhere.
bool startedFromExplorer();

}  // namespace quarn::sys
