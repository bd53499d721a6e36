// The cancellation context of one command: cancelled at most once (by the
// first Ctrl-C), observed by every request, child process and wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace quarn::sys {

class Context {
 public:
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Safe to call from any thread; only the first call has an effect.
  void cancel();
  bool canceled() const;

  // Sleeps for `d` or until cancellation; returns true when cancelled.
  bool waitFor(std::chrono::nanoseconds d) const;

  // How the caller of onCancel waits while its callback is registered.
  enum class Wait {
    // In something that only cancel() ends (a condition variable, a child
    // process): an outside source must be watched by a thread.
    kForCancel,
    // In system calls that an interrupt signal itself ends early (poll(2) on
    // the main thread, which the signal goes to), asking canceled() after
    // each: no thread is needed for it.
    kInterruptible,
  };

  // Runs `fn` on the cancelling thread when the context is cancelled (at once,
  // on the calling thread, when it already is). The returned id removes it
  // again; removing a callback that is running on another thread waits until
  // it has returned, so whatever it uses may be destroyed afterwards.
  using CallbackId = uint64_t;
  CallbackId onCancel(std::function<void()> fn, Wait wait = Wait::kForCancel);
  void removeCallback(CallbackId id);

  // A source of cancellation from outside the program (Ctrl-C) that needs a
  // thread to be watched. The thread is only worth starting once something
  // may block on the context, in waitFor() or onCancel() (unless it waits
  // interruptibly); until then canceled() asks the source itself, so a
  // command that never waits, or only makes requests, starts no thread.
  class Watcher {
   public:
    virtual ~Watcher() = default;
    // Whether the source has fired. Called with the context's lock held.
    virtual bool fired() const = 0;
    // Makes sure a thread watches the source and cancels the context when it
    // fires, or has fired already. Called with the context's lock held, so
    // it must not call into the context itself; calls after the first do
    // nothing.
    virtual void watch() = 0;
  };
  // Attaches `w`; nullptr detaches the watcher and cancels the context if its
  // source has fired. One watcher at a time, detached before it is destroyed.
  void setWatcher(Watcher* w);

 private:
  bool canceledLocked() const { return canceled_ || (watcher_ != nullptr && watcher_->fired()); }

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool canceled_ = false;
  Watcher* watcher_ = nullptr;
  CallbackId nextId_ = 1;
  struct Callback {
    std::function<void()> fn;
    Wait wait;
  };
  std::map<CallbackId, Callback> callbacks_;
  // The callback that cancel() is running now (0: none), and on which thread.
  CallbackId running_ = 0;
  std::thread::id cancelingThread_;
};

// Removes its callback when it goes out of scope.
class CancelCallback {
 public:
  CancelCallback(Context& ctx, std::function<void()> fn,
                 Context::Wait wait = Context::Wait::kForCancel)
      : ctx_(ctx), id_(ctx.onCancel(std::move(fn), wait)) {}
  ~CancelCallback() { ctx_.removeCallback(id_); }
  CancelCallback(const CancelCallback&) = delete;
  CancelCallback& operator=(const CancelCallback&) = delete;

 private:
  Context& ctx_;
  Context::CallbackId id_;
};

}  // namespace quarn::sys
