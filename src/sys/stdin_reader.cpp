#include "sys/stdin_reader.h"

#include <iostream>

namespace quarn::sys {

namespace {

// Streams that are not the process's input (a test's string stream) never
// block, so a cancellation can only have come before the read.
Result<std::string> readStream(Context& ctx, std::istream& in, bool oneLine) {
  if (ctx.canceled()) return fail(Error::canceled());
  std::string text;
  if (oneLine) {
    std::getline(in, text);
    if (!in.bad() && !in.eof()) text += '\n';
  } else {
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      text.append(buf, static_cast<size_t>(in.gcount()));
    }
  }
  if (in.bad()) return fail(Error::plain("read: input error"));
  return text;
}

}  // namespace

Result<std::string> readLine(Context& ctx, std::istream& in) {
  if (&in == &std::cin) return readStandardInput(ctx, true);
  return readStream(ctx, in, true);
}

Result<std::string> readAll(Context& ctx, std::istream& in) {
  if (&in == &std::cin) return readStandardInput(ctx, false);
  return readStream(ctx, in, false);
}

}  // namespace quarn::sys
