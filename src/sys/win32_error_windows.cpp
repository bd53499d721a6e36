/*
 * Turns a system error code into one line of text and, for a failed path operation, into an Error
 * whose kind depends on the code. The path function builds its reason from the message function.
 */
#include <windows.h>

#include "sys/wide.h"
#include "sys/win32_error.h"

namespace quarn::sys {

std::string win32Message(unsigned long code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n == 0 ? "error " + std::to_string(code) : narrow({buffer, n});
  // The system allocated the buffer, and LocalFree accepts the null left by a failed lookup.
  LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  // "The system" becomes "the system", but "DLL" keeps its capitals.
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error win32PathError(std::string_view op, std::string_view path, unsigned long code) {
  std::string text = std::string(op) + " " + std::string(path) + ": " + win32Message(code);
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Error::notFound(std::move(text));
    default:
      return Error::plain(std::move(text));
  }
}

}  // namespace quarn::sys
