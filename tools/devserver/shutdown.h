// Tells long answers (followed logs) that the server is stopping, and wakes
// them from their pauses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quarn::devserver {

class Shutdown {
 public:
  void begin() {
    std::lock_guard lock(mu_);
    stopping_ = true;
    cv_.notify_all();
  }
  // Pauses for `d`; true when the server is stopping.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, d, [this] { return stopping_; });
  }
  bool stopping() {
    std::lock_guard lock(mu_);
    return stopping_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
};

}  // namespace quarn::devserver
