// Interrupts reach the process through a handler that only writes one byte to
// a pipe; a thread of the guard reads the pipe and cancels the context, so no
// lock or allocation ever happens inside the handler.
//
// SIGPIPE is ignored while the guard lives: writing to a closed pipe (the
// program's output piped into `head`, say) then fails with an error that the
// writer sees instead of ending the process. Child processes get both signals
// back at their default (see exec_posix.cpp), because an ignored disposition
// would otherwise survive exec.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "sys/signals.h"

namespace quarn::sys {

namespace {

constexpr char kInterrupt = 'i';
constexpr char kStop = 's';

// One pipe for the life of the process: a handler still running while a
// guard ends can never write into a descriptor number that was reused.
int pipeFds[2] = {-1, -1};
std::atomic<int> handlerFd{-1};

void onInterrupt(int) {
  int savedErrno = errno;
  int fd = handlerFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    char b = kInterrupt;
    (void)!::write(fd, &b, 1);
  }
  errno = savedErrno;
}

void makePipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    // A flood of interrupts must not block the handler.
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
  });
}

struct GuardState {
  struct sigaction previousInterrupt {};
  struct sigaction previousPipe {};
  std::thread reader;
};

GuardState state;

void readInterrupts(Context* ctx) {
  for (;;) {
    char b = 0;
    ssize_t n = ::read(pipeFds[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || b == kStop) return;
    // Only the first one has an effect; the later ones are swallowed.
    ctx->cancel();
  }
}

}  // namespace

InterruptGuard::InterruptGuard(Context& ctx) {
  makePipe();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &state.previousPipe);
  if (pipeFds[0] < 0) return;

  state.reader = std::thread(readInterrupts, &ctx);
  handlerFd.store(pipeFds[1]);
  struct sigaction handler {};
  handler.sa_handler = onInterrupt;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  sigaction(SIGINT, &handler, &state.previousInterrupt);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGPIPE, &state.previousPipe, nullptr);
  if (!state.reader.joinable()) return;
  sigaction(SIGINT, &state.previousInterrupt, nullptr);
  handlerFd.store(-1);
  char b = kStop;
  while (::write(pipeFds[1], &b, 1) < 0 && errno == EINTR) {
  }
  state.reader.join();
}

bool startedFromExplorer() {
  return false;
}

}  // namespace quarn::sys
