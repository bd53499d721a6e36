// Names for the cases of parameterised suites. CTest lists every case under
// its name, so a name has to be the same in every run and easy to select
// with `ctest -R`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarn::testing {

// The letters and digits of `text`; every other run of characters becomes
// one underscore, and none is left at either end. "none" when nothing is.
inline std::string caseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (char c : text) {
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? "none" : name;
}

inline std::string caseName(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words)
    text += w + " ";
  return caseName(text);
}

// Names a case by its `name` member.
struct NamedCase {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return caseName(info.param.name);
  }
};

// Names a case by its command line, the `args` member.
struct ArgsCase {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return caseName(info.param.args);
  }
};

}  // namespace quarn::testing
