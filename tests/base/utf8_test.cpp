/*
 * Tests the UTF-8 helpers: decoding one sequence, encoding one code point, validating a string and
 * counting its code points. They share one rule for bad input, which is that a byte that starts no
 * valid sequence is an error one byte long. A caller stepping through a string by the returned
 * length therefore always moves forward and can resume at the next byte.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace quarn {
namespace {

// Equal to 0xFFFFFFFF, far above the last code point U+10FFFF, so it cannot be mistaken for a
// decoded character.
constexpr char32_t kInvalid = static_cast<char32_t>(-1);

struct RuneCase {
  const char* name;
  std::string in;
  char32_t want;
  size_t wantLen;
};

class DecodeRuneTest : public testing::TestWithParam<RuneCase> {};

TEST_P(DecodeRuneTest, DecodesFirstSequence) {
  // No case expects 99, so the length check fails if decodeRune leaves len unset.
  size_t len = 99;
  EXPECT_EQ(decodeRune(GetParam().in, 0, len), GetParam().want);
  EXPECT_EQ(len, GetParam().wantLen);
}

// Well-formed bit patterns can still be invalid: F4 90 80 80 would be U+110000, C1 BF is a
// two-byte form of U+007F, and ED B0 80 is the surrogate U+DC00.
INSTANTIATE_TEST_SUITE_P(Cases, DecodeRuneTest,
                         testing::Values(RuneCase{"ascii", "A", U'A', 1},
                                         RuneCase{"two_bytes", "\xc3\xa9", 0xE9, 2},
                                         RuneCase{"three_bytes", "\xe2\x80\xa8", 0x2028, 3},
                                         RuneCase{"four_bytes", "\xf0\x9f\x98\x80", 0x1F600, 4},
                                         RuneCase{"largest", "\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
                                         RuneCase{"above_largest", "\xf4\x90\x80\x80", kInvalid, 1},
                                         RuneCase{"continuation_first", "\x80", kInvalid, 1},
                                         RuneCase{"truncated_at_end", "\xe2\x80", kInvalid, 1},
                                         RuneCase{"bad_continuation", "\xc3(", kInvalid, 1},
                                         RuneCase{"overlong_two", "\xc1\xbf", kInvalid, 1},
                                         RuneCase{"overlong_three", "\xe0\x80\xaf", kInvalid, 1},
                                         RuneCase{"surrogate", "\xed\xb0\x80", kInvalid, 1}),
                         [](const testing::TestParamInfo<RuneCase>& p) {
                           return std::string(p.param.name);
                         });

// Offsets count bytes, not characters: the accented letter takes bytes 1 and 2, so z is at 3.
TEST(DecodeRune, ReadsAtAnOffset) {
  std::string s = "a\xc3\xa9z";
  size_t len = 0;
  EXPECT_EQ(decodeRune(s, 1, len), 0xE9u);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(decodeRune(s, 3, len), U'z');
}

// The values sit on both sides of each change in length, such as U+007F in one byte and U+0080 in
// two. U+0000 must append a real NUL byte, which the size check confirms.
TEST(AppendUtf8, RoundTripsEncodingBoundaries) {
  for (char32_t cp : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string s;
    appendUtf8(s, cp);
    size_t len = 0;
    EXPECT_EQ(decodeRune(s, 0, len), cp) << std::hex << static_cast<uint32_t>(cp);
    EXPECT_EQ(len, s.size());
  }
}

TEST(ValidUtf8, AcceptsWellFormedAndRejectsAnyBadByte) {
  EXPECT_TRUE(validUtf8(""));
  EXPECT_TRUE(validUtf8("plain"));
  EXPECT_TRUE(validUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80"));
  EXPECT_FALSE(validUtf8("caf\xc3"));
  EXPECT_FALSE(validUtf8("\xff"));
  EXPECT_FALSE(validUtf8("ok\xed\xa0\x80ok"));
}

TEST(RuneCount, CountsCodePointsAndInvalidBytesAsOne) {
  EXPECT_EQ(runeCount(""), 0u);
  EXPECT_EQ(runeCount("h\xc3\xa9llo"), 5u);
  EXPECT_EQ(runeCount("\xf0\x9f\x98\x80!"), 2u);
  EXPECT_EQ(runeCount("\xff\xfe"), 2u);
  // A cut-off sequence counts once per byte, since each byte is an error of its own.
  EXPECT_EQ(runeCount("\xe2\x80"), 2u);
}

}  // namespace
}  // namespace quarn
