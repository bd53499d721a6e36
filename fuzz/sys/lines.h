// Small text helpers of the system fuzz targets.
#pragma once

#include <string>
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

// Letter case must not change what a URL or host name means.
inline std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace quarn::fuzz
