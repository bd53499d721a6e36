#include <windows.h>

#include "sys/standard_streams.h"
#include "sys/write_windows.h"

namespace quarn::sys {

bool writeStandardStream(int stream, std::string_view text) {
  HANDLE h = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  // Consoles of older systems refuse one write of more than about 64 KB.
  return writeAll(h, text, 16384);
}

}  // namespace quarn::sys
