/*
 * Hands one call at a time to a single thread through a mutex-guarded state, then waits until the
 * call is done or its context is cancelled. Caller and thread share ownership of that state, so a
 * detached thread can still use it after the Worker is gone. A cancelled wait makes the Worker
 * refuse later calls.
 */
#include "sys/worker.h"

#include <condition_variable>
#include <mutex>

namespace quarn::sys {

struct Worker::State {
  std::mutex mu;
  std::condition_variable cv;
  std::function<void()> call;
  bool done = false;
  bool canceled = false;
  bool stop = false;

  void loop() {
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [this] { return call || stop; });
      if (stop) return;
      std::function<void()> current = std::move(call);
      call = nullptr;
      // Unlocked while the call blocks, so that a cancellation can take the mutex and wake the
      // caller.
      lock.unlock();
      current();
      // What the call holds is released here, on this thread.
      current = nullptr;
      lock.lock();
      done = true;
      cv.notify_all();
    }
  }
};

Worker::Worker()
    : state_(std::make_shared<State>()), thread_([state = state_] { state->loop(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(state_->mu);
    state_->stop = true;
  }
  state_->cv.notify_all();
  // Joined when idle, so that no thread of ours is left running into the
  // teardown of the process.
  if (abandoned_) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

bool Worker::run(Context& ctx, std::function<void()> call) {
  if (abandoned_ || ctx.canceled()) return false;
  std::shared_ptr<State> state = state_;
  {
    std::lock_guard lock(state->mu);
    state->call = std::move(call);
    state->done = false;
    state->canceled = false;
  }
  state->cv.notify_all();
  CancelCallback wake(ctx, [state] {
    {
      std::lock_guard lock(state->mu);
      state->canceled = true;
    }
    state->cv.notify_all();
  });
  std::unique_lock lock(state->mu);
  state->cv.wait(lock, [&] { return state->done || state->canceled; });
  // A call that finished counts as finished, even if the cancellation arrived too.
  if (state->done) return true;
  abandoned_ = true;
  return false;
}

}  // namespace quarn::sys
