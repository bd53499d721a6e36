// Splits a fuzz input into the fields of one case, one per line.
#pragma once

#include <string_view>
#include <vector>

namespace quarn::fuzz {

// The lines of `text`; lines past `count` stay in the last one.
inline std::vector<std::string_view> lines(std::string_view text, size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) break;
    out.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  out.push_back(text);
  out.resize(count);
  return out;
}

}  // namespace quarn::fuzz
