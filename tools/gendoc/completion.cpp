/*
 * Lists the ways a flag can be typed and quotes text for shell scripts.
 */
#include "completion.h"

namespace quarn::gendoc {

std::vector<std::string> spellings(const FlagDoc& flag) {
  std::vector<std::string> names{"--" + flag.name};
  if (flag.shorthand != 0) names.push_back(std::string("-") + flag.shorthand);
  return names;
}

std::string singleQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped one and reopens: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace quarn::gendoc
