#include <termios.h>
#include <unistd.h>

#include "sys/standard_streams.h"
#include "sys/terminal.h"

namespace quarn::sys {

namespace {

// Turns echo off for its lifetime and puts the previous settings back on
// every way out, errors included.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(fd_, TCSANOW, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

bool isTerminal(Input& in) {
  return &in == &standardInput() && ::isatty(0) == 1;
}

Result<std::string> readLineHidden(Context& ctx, Input& in) {
  if (!isTerminal(in)) return in.readLine(ctx);
  EchoOff quiet(0);
  return in.readLine(ctx);
}

}  // namespace quarn::sys
