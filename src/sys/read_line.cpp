/*
 * Reads a line with getline and, when the stream breaks, builds the error text from errno if it
 * was set.
 */
#include "sys/read_line.h"

#include <cerrno>
#include <istream>

#include "sys/system_message.h"

namespace quarn::sys {

Result<std::string> readLine(std::istream& in) {
  std::string line;
  errno = 0;
  std::getline(in, line);
  if (in.bad()) {
    return fail(
        Error::plain("read: " + (errno != 0 ? systemMessage(errno) : std::string("input error"))));
  }
  // getline drops the newline; eof here means the input ended before one came.
  if (!in.eof()) line += '\n';
  return line;
}

}  // namespace quarn::sys
