// Writing a whole text to a Windows handle. Windows only.
#pragma once

#include <string_view>

namespace quarn::sys {

// Writes all of `text` to the handle `h`, at most `chunk` bytes per call;
// false when a call fails, with the reason in GetLastError().
bool writeAll(void* h, std::string_view text, unsigned long chunk);

}  // namespace quarn::sys
