// Error texts for failed Windows API calls, in the lower-case form of
// system_message.h. Windows only.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quarn::sys {

// The system's description of a GetLastError() code, its first letter
// lowered when it starts a word and without the final full stop.
std::string win32Message(unsigned long code);

// "<op> <path>: <reason>"; a missing file, folder, drive or share is an
// Error::notFound.
Error win32PathError(std::string_view op, std::string_view path, unsigned long code);

}  // namespace quarn::sys
