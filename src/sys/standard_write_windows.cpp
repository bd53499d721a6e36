#include <windows.h>

#include "sys/standard_streams.h"

namespace quarn::sys {

bool writeStandardStream(int stream, std::string_view text) {
  HANDLE h = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    // Consoles of older systems refuse one write of more than about 64 KB.
    DWORD chunk = text.size() > 16384 ? 16384 : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!WriteFile(h, text.data(), chunk, &written, nullptr)) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace quarn::sys
