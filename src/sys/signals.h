// Interrupt handling for the life of one command.
#pragma once

#include "sys/context.h"

namespace quarn::sys {

// While alive, the first interrupt (Ctrl-C; on Windows also Ctrl-Break)
// cancels `ctx`; further interrupts are swallowed so the command can end by
// itself. Child processes still receive the default handling.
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
