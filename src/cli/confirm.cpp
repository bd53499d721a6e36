#include "cli/confirm.h"

#include <istream>
#include <ostream>
#include <string>

#include "base/text.h"

namespace quarn::cli {

Status confirmByName(const Env& env, sys::Context& ctx, std::string_view expected,
                     std::string_view refusal, std::string_view prompt) {
  if (!env.IsTerminal || !env.IsTerminal(*env.Stdin)) {
    return fail(Error::plain(std::string(refusal)));
  }
  *env.Stderr << prompt << std::flush;
  // A read error or the end of input leaves what was read so far, which an
  // empty or partial name never matches.
  std::string typed;
  std::getline(*env.Stdin, typed);
  // Ctrl-C at the prompt means stop, whatever was typed before Enter.
  if (ctx.canceled()) return fail(Error::canceled());
  if (trimSpace(typed) != expected) {
    return fail(Error::plain("the name did not match, so nothing was destroyed"));
  }
  return {};
}

}  // namespace quarn::cli
