/*
 * Runs quote over a table of named inputs and compares the whole quoted result, surrounding quotes
 * included. Printable characters stay as they are, while invisible ones and broken UTF-8 turn into
 * escapes whose form depends on what was read.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace quarn {
namespace {

struct QuoteCase {
  const char* name;
  // A std::string rather than a C string, since one case starts with a NUL byte and passes its
  // length explicitly.
  std::string in;
  std::string want;
};

class QuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, WritesGoStyleQuotedText) {
  EXPECT_EQ(quote(GetParam().in), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteTest,
    testing::Values(QuoteCase{"empty", "", R"("")"},
                    QuoteCase{"quote_and_backslash", R"(a"b\c)", R"("a\"b\\c")"},
                    QuoteCase{"named_controls", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
                    QuoteCase{"other_controls", std::string("\x00\x01\x1b\x7f", 4),
                              R"("\x00\x01\x1b\x7f")"},
                    QuoteCase{"printable_accent_kept", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
                    QuoteCase{"soft_hyphen",
                              "a\xc2\xad"
                              "b",
                              R"("a\u00adb")"},
                    QuoteCase{"no_break_space", "\xc2\xa0", R"("\u00a0")"},
                    QuoteCase{"line_separator", "\xe2\x80\xa8", R"("\u2028")"},
                    QuoteCase{"byte_order_mark", "\xef\xbb\xbf", R"("\ufeff")"},
                    QuoteCase{"emoji_kept", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
                    QuoteCase{"tag_above_bmp", "\xf3\xa0\x80\x81", R"("\U000e0001")"},
                    QuoteCase{"invalid_byte",
                              "a\xff"
                              "b",
                              R"("a\xffb")"},
                    QuoteCase{"truncated_sequence", "\xc3", R"("\xc3")"},
                    QuoteCase{"overlong_slash", "\xc0\xaf", R"("\xc0\xaf")"},
                    QuoteCase{"encoded_surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
                    QuoteCase{"lone_continuation_then_ascii", "\x80z", R"("\x80z")"}),
    [](const testing::TestParamInfo<QuoteCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quarn
