// UTF-8 (our strings) to and from UTF-16 (the Windows API). Windows only.
#pragma once

#include <string>
#include <string_view>

namespace quarn::sys {

// Invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The same in the ANSI code page, where the system itself converts that way.
std::wstring widenAnsi(std::string_view bytes);
std::string narrowAnsi(std::wstring_view text);

}  // namespace quarn::sys
