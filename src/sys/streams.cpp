/*
 * Turns the stream operators into calls of the virtual write and flush, and serves a fixed text
 * from one read position that both read calls move forward.
 */
#include "sys/streams.h"

namespace quarn::sys {

Output& operator<<(Output& out, std::string_view text) {
  out.write(text);
  return out;
}

Output& operator<<(Output& out, char c) {
  out.write(std::string_view(&c, 1));
  return out;
}

Output& flush(Output& out) {
  out.flush();
  return out;
}

Result<std::string> StringInput::readLine(Context& ctx) {
  if (ctx.canceled()) return fail(Error::canceled());
  size_t end = text_.find('\n', read_);
  // For "a\nb" the calls give "a\n", then "b", then an empty string each time.
  end = end == std::string::npos ? text_.size() : end + 1;
  std::string line = text_.substr(read_, end - read_);
  read_ = end;
  return line;
}

Result<std::string> StringInput::readAll(Context& ctx) {
  if (ctx.canceled()) return fail(Error::canceled());
  std::string rest = text_.substr(read_);
  read_ = text_.size();
  return rest;
}

}  // namespace quarn::sys
