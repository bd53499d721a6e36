// A thread of its own for calls that block and that nothing can interrupt
// reliably: the caller waits for the call or for the cancellation of its
// context, whichever comes first. A call that its caller walked away from
// runs to its end on the worker thread, which ends after it.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "sys/context.h"

namespace quarn::sys {

class Worker {
 public:
  Worker();
  // Waits only for an idle thread to end; a thread still running an
  // abandoned call is left to end once that call returns.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs `call` on the worker thread and returns true once it has returned.
  // Returns false when `ctx` is cancelled first, or was for an earlier call;
  // `call` may then still be running, so it must own whatever it touches.
  bool run(Context& ctx, std::function<void()> call);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
  bool abandoned_ = false;
};

}  // namespace quarn::sys
