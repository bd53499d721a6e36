/*
 * Turns errno values into error texts; pathError puts the operation and path in front and gives
 * ENOENT its own kind of error.
 */
#include "sys/system_message.h"

#include <cerrno>
#include <system_error>

namespace quarn::sys {

std::string systemMessage(int errorNumber) {
  std::string text = std::generic_category().message(errorNumber);
  // The second letter must be lower case, so a text starting with "I/O" keeps its capital.
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error pathError(std::string_view op, std::string_view path, int errorNumber) {
  std::string text = std::string(op) + " " + std::string(path) + ": " + systemMessage(errorNumber);
  if (errorNumber == ENOENT) return Error::notFound(std::move(text));
  return Error::plain(std::move(text));
}

}  // namespace quarn::sys
