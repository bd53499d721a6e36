#include <windows.h>

#include "sys/standard_streams.h"
#include "sys/terminal.h"

namespace quarn::sys {

namespace {

bool consoleMode(DWORD& mode) {
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Turns echo off for its lifetime and puts the previous mode back on every
// way out, errors included.
class EchoOff {
 public:
  EchoOff() {
    if (!consoleMode(saved_)) return;
    active_ = SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE),
                             saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }
  ~EchoOff() {
    if (active_) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  DWORD saved_ = 0;
  bool active_ = false;
};

}  // namespace

bool isTerminal(Input& in) {
  DWORD mode = 0;
  return &in == &standardInput() && consoleMode(mode);
}

Result<std::string> readLineHidden(Context& ctx, Input& in) {
  if (!isTerminal(in)) return in.readLine(ctx);
  EchoOff quiet;
  return in.readLine(ctx);
}

}  // namespace quarn::sys
