// The start of the program's process and its environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::sys {

// Prepares the standard streams and returns the arguments after the program
// name, in UTF-8. On Windows a console shows UTF-8 (the streams of
// standard_streams.h are written as bytes, so a line ends in "\n" as
// elsewhere), and the arguments come from the wide command line whatever the
// code page.
std::vector<std::string> initProcess(int argc, char** argv);

// A variable of the process environment in UTF-8; empty when it is unset.
std::string getEnv(std::string_view name);

// Ends the process at once with `status`, running no destructors or clean-up
// handlers; on Windows the console gets its code page back first.
[[noreturn]] void exitProcess(int status);

}  // namespace quarn::sys
