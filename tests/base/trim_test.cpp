#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace quarn {
namespace {

std::string utf8(char32_t c) {
  std::string s;
  appendUtf8(s, c);
  return s;
}

TEST(TrimSpace, RemovesEveryUnicodeWhiteSpaceCharacterAtBothEnds) {
  const char32_t kWhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,
                                  0x85,   0xA0,   0x1680, 0x2000, 0x2005, 0x200A,
                                  0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : kWhiteSpace) {
    std::string ws = utf8(c);
    EXPECT_EQ(trimSpace(ws + ws + "a" + ws + "b" + ws + ws), "a" + ws + "b")
        << "U+" << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(TrimSpace, KeepsLookAlikesAndBrokenSequences) {
  // Zero-width space, zero-width no-break space (a byte order mark), the
  // Mongolian vowel separator and a soft hyphen are not white space.
  for (char32_t c : {0x200Bu, 0xFEFFu, 0x180Eu, 0xADu, 0x2060u}) {
    std::string s = utf8(c) + "x" + utf8(c);
    EXPECT_EQ(trimSpace(s), s) << "U+" << std::hex << static_cast<uint32_t>(c);
  }
  // Half of a no-break space, and a continuation byte after a letter.
  EXPECT_EQ(trimSpace(" \xc2"), "\xc2");
  EXPECT_EQ(trimSpace("x\xa0 "), "x\xa0");
  EXPECT_EQ(trimSpace("\xa0x"), "\xa0x");
  EXPECT_EQ(trimSpace(" \xe2\x80 "), "\xe2\x80");
  EXPECT_EQ(trimSpace(utf8(0x3000) + utf8(0xA0)), "");
  EXPECT_EQ(trimSpace(""), "");
}

TEST(TrimAsciiSpace, LeavesOtherWhiteSpaceInPlace) {
  EXPECT_EQ(trimAsciiSpace(" \t\r\nvalue\v\f "), "value");
  EXPECT_EQ(trimAsciiSpace(" \xc2\xa0value\xe3\x80\x80 "), "\xc2\xa0value\xe3\x80\x80");
}

}  // namespace
}  // namespace quarn
