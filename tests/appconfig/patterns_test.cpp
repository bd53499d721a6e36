// The hand-written matchers against the patterns they stand for, compiled
// here as regular expressions: every short text over an alphabet that
// reaches each rule, and texts at each length bound.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "appconfig/validate.h"

namespace quarn::appconfig {
namespace {

// Every text of at most `maxLength` characters of `alphabet`.
std::vector<std::string> allTexts(std::string_view alphabet, size_t maxLength) {
  std::vector<std::string> texts = {""};
  for (size_t begin = 0, length = 0; length < maxLength; ++length) {
    size_t end = texts.size();
    for (size_t i = begin; i < end; ++i) {
      for (char c : alphabet)
        texts.push_back(texts[i] + c);
    }
    begin = end;
  }
  return texts;
}

std::string repeat(std::string_view part, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i)
    s += part;
  return s;
}

TEST(Patterns, AgreeWithTheirRegularExpressions) {
  struct Case {
    const char* name;
    bool (*match)(std::string_view);
    const char* pattern;
    std::vector<std::string> texts;
  };
  std::vector<Case> cases = {
      {"name", matchesNamePattern, "^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$", allTexts("a0-A.", 5)},
      {"variable name", matchesVariableName, "^[A-Za-z_][A-Za-z0-9_]*$", allTexts("aZ0_-", 5)},
      {"volume name", matchesVolumeName, "^[a-z0-9][a-z0-9_]{0,29}$", allTexts("a0_-A", 5)},
      {"hostname", matchesHostnamePattern,
       R"(^(\*\.)?([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$)", allTexts("a0-.*", 6)},
  };
  for (size_t n : {29, 30, 31, 61, 62, 63, 64}) {
    for (Case& c : cases) {
      c.texts.push_back(repeat("a", n));
      c.texts.push_back(repeat("a", n - 1) + "-");
      c.texts.push_back("b" + repeat("-", n - 2) + "b");
      c.texts.push_back(repeat("a", n) + ".io");
      c.texts.push_back("web." + repeat("z", n));
      c.texts.push_back("*." + repeat("a", n) + "." + repeat("b", n));
    }
  }
  for (const Case& c : cases) {
    const std::regex re(c.pattern);
    for (const std::string& text : c.texts)
      EXPECT_EQ(c.match(text), std::regex_match(text, re)) << c.name << ": " << text;
  }
}

}  // namespace
}  // namespace quarn::appconfig
