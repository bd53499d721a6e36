/*
 * Makes checks on the number of positional arguments: each factory returns a function that gives
 * an empty Status when the count fits and a plain error when it does not. The limit is captured by
 * value, so the check stays usable after the factory has returned.
 */
#include <string>

#include "base/text.h"
#include "cmdline/command.h"

namespace quarn::cmdline {

PositionalArgs NoArgs() {
  return [](const Command& cmd, const std::vector<std::string>& args) -> Status {
    if (args.empty()) return {};
    return fail(Error::plain("unknown command " + quote(args.front()) + " for " +
                             quote(cmd.commandPath())));
  };
}

PositionalArgs ExactArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> Status {
    if (args.size() == static_cast<size_t>(n)) return {};
    return fail(Error::plain("accepts " + std::to_string(n) + " arg(s), received " +
                             std::to_string(args.size())));
  };
}

PositionalArgs MaximumNArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> Status {
    // n must not be negative: the cast turns -1 into the largest size_t, and this test would then
    // let any count through.
    if (args.size() <= static_cast<size_t>(n)) return {};
    return fail(Error::plain("accepts at most " + std::to_string(n) + " arg(s), received " +
                             std::to_string(args.size())));
  };
}

PositionalArgs MinimumNArgs(int n) {
  return [n](const Command&, const std::vector<std::string>& args) -> Status {
    if (args.size() >= static_cast<size_t>(n)) return {};
    return fail(Error::plain("requires at least " + std::to_string(n) + " arg(s), only received " +
                             std::to_string(args.size())));
  };
}

}  // namespace quarn::cmdline
