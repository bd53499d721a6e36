/*
 * Sends a text to a handle in pieces of bounded size.
 */
#include "sys/write_windows.h"

#include <windows.h>

namespace quarn::sys {

bool writeAll(void* h, std::string_view text, unsigned long chunk) {
  while (!text.empty()) {
    DWORD size = text.size() > chunk ? chunk : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!WriteFile(h, text.data(), size, &written, nullptr)) return false;
    // Advancing by the count written, not the size asked for, resumes a short write at its first
    // unsent byte.
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace quarn::sys
