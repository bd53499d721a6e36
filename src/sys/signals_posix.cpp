// Interrupts reach the process through a handler that only sets a flag and
// writes one byte to a pipe, so no lock or allocation ever happens inside it.
// The context reads the flag in canceled(); a thread that reads the pipe and
// cancels the context is started only once something blocks on the context
// where the signal cannot wake it (a wait, a child process, standard input):
// starting a thread is a large part of what a short command costs. A request
// needs none: the signal ends the poll it waits in on the main thread, which
// then asks canceled().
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
#include <system_error>
#include <thread>

#include "sys/signals.h"

namespace quarn::sys {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the interrupt handler may only touch lock-free atomics");

// Set by the first interrupt of the current guard, cleared by the next guard.
std::atomic<bool> interrupted{false};
std::atomic<bool> stopReading{false};

// One pipe for the life of the process: a handler still running while a
// guard ends can never write into a descriptor number that was reused. The
// bytes only wake the reader, which then looks at the flags, so a stray byte
// left by an earlier guard cancels nothing and a full pipe loses nothing.
int pipeFds[2] = {-1, -1};
std::atomic<int> handlerFd{-1};

void wakeReader(int fd) {
  char b = 0;
  while (::write(fd, &b, 1) < 0 && errno == EINTR) {
  }
}

void onInterrupt(int) {
  int savedErrno = errno;
  interrupted.store(true);
  int fd = handlerFd.load();
  if (fd >= 0) wakeReader(fd);
  errno = savedErrno;
}

bool makePipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    // A flood of interrupts must not block the handler.
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
  });
  return pipeFds[0] >= 0;
}

void readInterrupts(Context* ctx) {
  for (;;) {
    // Only the first interrupt has an effect; cancelling again does nothing.
    if (interrupted.load()) ctx->cancel();
    if (stopReading.load()) return;
    char b = 0;
    ssize_t n = ::read(pipeFds[0], &b, 1);
    if (n < 0 && errno != EINTR) return;
    if (n == 0) return;
  }
}

class InterruptWatcher : public Context::Watcher {
 public:
  bool fired() const override { return interrupted.load(); }

  void watch() override {
    if (watching_) return;
    watching_ = true;
    if (makePipe()) {
      stopReading.store(false);
      handlerFd.store(pipeFds[1]);
      try {
        reader_ = std::thread(readInterrupts, ctx_);
        return;
      } catch (const std::system_error&) {
        handlerFd.store(-1);
      }
    }
    // Nothing could cancel a waiting command, so Ctrl-C ends the program
    // instead, as it would without the guard.
    restoreInterrupts();
  }

  void begin(Context& ctx) {
    ctx_ = &ctx;
    watching_ = false;
    interrupted.store(false);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe_);

    struct sigaction handler {};
    handler.sa_handler = onInterrupt;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    handling_ = sigaction(SIGINT, &handler, &previousInterrupt_) == 0;
    ctx.setWatcher(this);
  }

  void end() {
    sigaction(SIGPIPE, &previousPipe_, nullptr);
    restoreInterrupts();
    handlerFd.store(-1);
    ctx_->setWatcher(nullptr);
    if (reader_.joinable()) {
      stopReading.store(true);
      wakeReader(pipeFds[1]);
      reader_.join();
    }
    ctx_ = nullptr;
  }

 private:
  void restoreInterrupts() {
    if (!handling_) return;
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    handling_ = false;
  }

  Context* ctx_ = nullptr;
  struct sigaction previousInterrupt_ {};
  struct sigaction previousPipe_ {};
  bool handling_ = false;
  bool watching_ = false;
  std::thread reader_;
};

InterruptWatcher watcher;

}  // namespace

InterruptGuard::InterruptGuard(Context& ctx) {
  watcher.begin(ctx);
}

InterruptGuard::~InterruptGuard() {
  watcher.end();
}

bool startedFromExplorer() {
  return false;
}

}  // namespace quarn::sys
