// Reading flags out of an argument list, against the flags one command
// accepts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmdline/flags.h"

namespace quarn::cmdline {

// The flags one command accepts: several sets searched in order, so the
// command's own flags come first and the nearest ancestor's win over those
// further up.
class FlagScope {
 public:
  explicit FlagScope(std::vector<const FlagSet*> sets) : sets_(std::move(sets)) {}

  Flag* lookup(std::string_view name) const;
  Flag* lookupShorthand(char c) const;

 private:
  std::vector<const FlagSet*> sets_;
};

// Sets every flag named in `args` and returns the other arguments in order;
// everything after "--" is an argument. The error text is the message for
// the user ("unknown flag: --x").
Result<std::vector<std::string>> parseFlags(const FlagScope& scope,
                                            const std::vector<std::string>& args);

// The index of the first argument that can name a subcommand: not a flag,
// not the value of a flag of `scope`, not empty, not "-", and before "--".
std::optional<size_t> firstWord(const FlagScope& scope, const std::vector<std::string>& args);

}  // namespace quarn::cmdline
