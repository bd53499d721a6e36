// Error texts for failed system calls, in the lower-case form used in
// messages: "open /x: no such file or directory".
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quarn::sys {

// The system's description of an error number, its first letter lowered
// when it starts a word ("No such file" becomes "no such file").
std::string systemMessage(int errorNumber);

// "<op> <path>: <reason>"; a missing file or folder is an Error::notFound.
Error pathError(std::string_view op, std::string_view path, int errorNumber);

}  // namespace quarn::sys
