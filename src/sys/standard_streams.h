// The process's own standard streams. Standard output keeps what is written
// in a buffer until it is flushed or full; standard error writes at once,
// and so does standard output before anything is written to standard error
// or read from standard input. Reading standard input is a wait of the
// context (stdin_reader.h).
#pragma once

#include <string_view>

#include "sys/streams.h"

namespace quarn::sys {

Input& standardInput();
Output& standardOutput();
Output& standardError();

// Writes all of `text` to standard stream 1 or 2; false if the system
// refused (the buffers above call it).
bool writeStandardStream(int stream, std::string_view text);

}  // namespace quarn::sys
