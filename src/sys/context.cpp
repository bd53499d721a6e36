#include "sys/context.h"

#include <algorithm>

namespace quarn::sys {

void Context::cancel() {
  std::unique_lock lock(mu_);
  if (canceled_) return;
  canceled_ = true;
  cancelingThread_ = std::this_thread::get_id();
  cv_.notify_all();
  // Each callback runs outside the lock so that it may take other locks or
  // touch this context; removeCallback waits on running_ for the one that is
  // in progress.
  while (!callbacks_.empty()) {
    auto first = callbacks_.begin();
    running_ = first->first;
    std::function<void()> fn = std::move(first->second.fn);
    callbacks_.erase(first);
    lock.unlock();
    fn();
    lock.lock();
    running_ = 0;
    cv_.notify_all();
  }
}

bool Context::canceled() const {
  std::lock_guard lock(mu_);
  return canceledLocked();
}

bool Context::waitFor(std::chrono::nanoseconds d) const {
  // Keeps the deadline inside the range of the steady clock.
  constexpr std::chrono::nanoseconds kLongest = std::chrono::hours(24 * 365 * 100);
  if (d > kLongest) d = kLongest;
  std::unique_lock lock(mu_);
  if (d <= std::chrono::nanoseconds::zero()) return canceledLocked();
  if (watcher_ != nullptr) watcher_->watch();
  return cv_.wait_for(lock, d, [this] { return canceledLocked(); });
}

Context::CallbackId Context::onCancel(std::function<void()> fn, Wait wait) {
  std::unique_lock lock(mu_);
  CallbackId id = nextId_++;
  if (!canceledLocked()) {
    if (watcher_ != nullptr && wait == Wait::kForCancel) watcher_->watch();
    callbacks_.emplace(id, Callback{std::move(fn), wait});
    return id;
  }
  lock.unlock();
  fn();
  return id;
}

void Context::setWatcher(Watcher* w) {
  std::unique_lock lock(mu_);
  bool fired = watcher_ != nullptr && watcher_->fired();
  watcher_ = w;
  // Callbacks added before the watcher must not wait for a later waitFor.
  if (w != nullptr && std::ranges::any_of(callbacks_, [](const auto& entry) {
        return entry.second.wait == Wait::kForCancel;
      })) {
    w->watch();
  }
  lock.unlock();
  // What canceled() reported stays true without its source.
  if (fired) cancel();
}

void Context::removeCallback(CallbackId id) {
  std::unique_lock lock(mu_);
  if (callbacks_.erase(id) > 0) return;
  // A callback that removes itself (or another one) from within cancel()
  // must not wait for itself.
  if (cancelingThread_ == std::this_thread::get_id()) return;
  cv_.wait(lock, [&] { return running_ != id; });
}

}  // namespace quarn::sys
