#include "cli/confirm.h"

#include <string>

#include "base/text.h"

namespace quarn::cli {

Status confirmByName(const Env& env, sys::Context& ctx, std::string_view expected,
                     std::string_view refusal, std::string_view prompt) {
  if (!env.IsTerminal || !env.IsTerminal(*env.Stdin)) {
    return fail(Error::plain(std::string(refusal)));
  }
  *env.Stderr << prompt << sys::flush;
  // Ctrl-C at the prompt means stop, whatever was typed before Enter. A
  // failed read gives no name, which never matches.
  Result<std::string> typed = env.Stdin->readLine(ctx);
  if (!typed && typed.error().isCanceled()) return fail(typed.error());
  if (!typed || trimSpace(*typed) != expected) {
    return fail(Error::plain("the name did not match, so nothing was destroyed"));
  }
  return {};
}

}  // namespace quarn::cli
