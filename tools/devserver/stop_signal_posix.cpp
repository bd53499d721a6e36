/*
 * Keeps SIGINT and SIGTERM blocked and collects them with sigwait, so that no signal handler is
 * needed.
 */
#include <signal.h>

#include "stop_signal.h"

namespace quarn::devserver {

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void holdStopSignals() {
  sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void waitForStopSignal() {
  sigset_t set = stopSignals();
  int sig = 0;
  // A nonzero result is an error, not a signal, so the wait starts again.
  while (sigwait(&set, &sig) != 0) {
  }
}

void ignoreBrokenPipes() {
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace quarn::devserver
