// The system calls the console handler on a thread of its own, so the
// handler may cancel the context directly. Child processes in the same
// console receive Ctrl-C themselves; handlers are not inherited.
#include <windows.h>

#include <atomic>

#include "sys/signals.h"

namespace quarn::sys {

namespace {

std::atomic<Context*> guarded{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (Context* ctx = guarded.load()) ctx->cancel();
  // Handled: the first one cancels, the later ones are swallowed.
  return TRUE;
}

}  // namespace

InterruptGuard::InterruptGuard(Context& ctx) {
  guarded.store(&ctx);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptGuard::~InterruptGuard() {
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  guarded.store(nullptr);
}

bool startedFromExplorer() {
  // A console made for this process alone: nobody started it from a shell.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace quarn::sys
