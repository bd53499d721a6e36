/*
 * Repeats the write until the system has taken every byte or fails.
 */
#include <unistd.h>

#include <cerrno>

#include "sys/standard_streams.h"

namespace quarn::sys {

bool writeStandardStream(int stream, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(stream, text.data(), text.size());
    if (n < 0) {
      // Interrupted before any byte went out, so nothing is repeated.
      if (errno == EINTR) continue;
      return false;
    }
    // If 4 of 10 bytes went, 6 remain.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace quarn::sys
