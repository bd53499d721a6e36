// The command tree, how a command line ends (status and error lines), and
// the helpers every command uses to reject a wrong call.
//
// Each command family supplies a constructor
//   std::unique_ptr<cmdline::Command> newXxxCmd(const Env& env);
// that declares the command, its flags and subcommands, and NewRoot attaches
// it with one line. Commands keep a reference to the Env, which outlives the
// tree.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/env.h"
#include "cmdline/command.h"
#include "sys/context.h"

namespace quarn::cli {

// The program version fixed at build time.
std::string_view programVersion();

// Runs one command line (without the program name) and returns the exit
// status: 0 on success, 2 for a usage error, 1 for any other error.
int Run(sys::Context& ctx, const Env& env, const std::vector<std::string>& args);

// Run for a program that ends with the command: flushes the output and ends
// the process with the exit status at once, leaving the tree and every
// library's clean-up to the end of the process.
[[noreturn]] void RunAndExit(sys::Context& ctx, const Env& env,
                             const std::vector<std::string>& args);

// The root of the whole command tree. Each command is made, with its token
// kind annotated, when a command line names it or commands() of its parent
// is called: a tool that walks commands() sees the whole tree.
std::unique_ptr<cmdline::Command> NewRoot(const Env& env);

// A usage error on `cmd` (exit status 2 and the hint line naming its path).
inline Error usageError(const cmdline::Command& cmd, std::string msg) {
  return Error::usage(cmd.commandPath(), std::move(msg));
}
template <class... T>
Error usagef(const cmdline::Command& cmd, fmt::format_string<T...> format, T&&... values) {
  return usageError(cmd, fmt::format(format, std::forward<T>(values)...));
}

// Makes `cmd` a command that only holds subcommands: any argument is an
// unknown command, and running it alone prints its help.
void group(cmdline::Command& cmd);

// Turns the failure of a positional-argument validator into a usage error.
cmdline::PositionalArgs args(cmdline::PositionalArgs validator);

// Stores the token kind each command needs under the annotation quarn.token,
// for `root` and every command below it.
void annotateTokens(cmdline::Command& root);

std::unique_ptr<cmdline::Command> newVersionCmd(const Env& env);

}  // namespace quarn::cli
