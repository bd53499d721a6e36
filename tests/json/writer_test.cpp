/*
 * Checks the JSON writer, which is driven by a sequence of calls, places the commas itself and
 * hands over the finished text through take. Strings and numbers have their own tables of cases,
 * because their text form has the most edge cases. The comparisons are exact, so a changed escape
 * or exponent style shows up at once.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/time.h"

namespace quarn::json {
namespace {

// Empty containers and values after a closed container are the risky spots: the array after the
// inner object needs a comma before it, but nothing may be added inside it. A value after its key
// gets no comma.
TEST(Writer, PutsCommasBetweenMembersAndElementsOnly) {
  Writer w;
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.integer(1);
  w.beginObject();
  w.key("b");
  w.boolean(true);
  w.key("c");
  w.boolean(false);
  w.endObject();
  w.beginArray();
  w.endArray();
  w.string("s");
  w.endArray();
  w.key("n");
  w.null();
  w.key("e");
  w.beginObject();
  w.endObject();
  w.endObject();
  EXPECT_EQ(w.take(), R"({"a":[1,{"b":true,"c":false},[],"s"],"n":null,"e":{}})");
}

// take must reset the comma state along with the text, or the second array would start with a
// comma.
TEST(Writer, TakeStartsOver) {
  Writer w;
  w.beginArray();
  w.integer(1);
  w.endArray();
  EXPECT_EQ(w.take(), "[1]");
  w.beginArray();
  w.integer(2);
  w.endArray();
  EXPECT_EQ(w.take(), "[2]");
}

// The minimum is written as a subtraction because 9223372036854775808 does not fit int64_t, so
// negating that literal would not work.
TEST(Writer, EscapesKeysLikeStrings) {
  Writer w;
  w.beginObject();
  w.key("a<b\"");
  w.integer(-9223372036854775807 - 1);
  w.endObject();
  EXPECT_EQ(w.take(), R"({"a\u003cb\"":-9223372036854775808})");
}

// 1709200800 is 10:00 UTC and the offset adds an hour, giving 11:00+01:00. The 250 million
// nanoseconds are shortened to .25, without trailing zeros.
TEST(Writer, WritesTimesInTheirTextForm) {
  Writer w;
  w.beginArray();
  w.time(Time{});
  Time t;
  t.unixSeconds = 1709200800;
  t.nanos = 250'000'000;
  t.offsetSeconds = 3600;
  w.time(t);
  w.endArray();
  EXPECT_EQ(w.take(), R"(["0001-01-01T00:00:00Z","2024-02-29T11:00:00.25+01:00"])");
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct StringCase {
  const char* name;
  // A std::string rather than a char pointer, so that the input can contain a zero byte.
  std::string in;
  std::string want;  // without the surrounding quotes
};

class StringEscapeTest : public testing::TestWithParam<StringCase> {};

// appendString adds the surrounding quotes itself, so they are put around the expected text here.
TEST_P(StringEscapeTest, Escapes) {
  std::string out;
  appendString(out, GetParam().in);
  EXPECT_EQ(out, "\"" + GetParam().want + "\"");
}

// The control characters need the explicit length 5, or the string would end at its first zero
// byte. Some literals are split because a hex escape takes in every hex digit after it, so "\xa8b"
// would be read as one escape. Invalid UTF-8 gives one U+FFFD per byte: the two bytes of a cut
// sequence give two, the three of an encoded surrogate give three.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringEscapeTest,
    testing::Values(StringCase{"plain", "hello world", "hello world"},
                    StringCase{"quote_backslash", "a\"b\\c", R"(a\"b\\c)"},
                    StringCase{"newline_return_tab", "\n\r\t", R"(\n\r\t)"},
                    StringCase{"other_controls_lower_hex", std::string("\x00\x01\x08\x0c\x1f", 5),
                               R"(\u0000\u0001\u0008\u000c\u001f)"},
                    StringCase{"delete_as_itself", "\x7f", "\x7f"},
                    StringCase{"html_characters", "<a href='x'>&</a>",
                               R"(\u003ca href='x'\u003e\u0026\u003c/a\u003e)"},
                    StringCase{"line_and_paragraph_separators",
                               "a\xe2\x80\xa8"
                               "b\xe2\x80\xa9",
                               R"(a\u2028b\u2029)"},
                    StringCase{"accented_kept", "caf\xc3\xa9", "caf\xc3\xa9"},
                    StringCase{"emoji_kept", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
                    StringCase{"soft_hyphen_kept", "\xc2\xad", "\xc2\xad"},
                    StringCase{"invalid_byte_replaced",
                               "a\xff"
                               "b",
                               "a\xef\xbf\xbd"
                               "b"},
                    StringCase{"each_byte_of_a_cut_sequence_replaced", "\xe2\x80",
                               "\xef\xbf\xbd\xef\xbf\xbd"},
                    StringCase{"encoded_surrogate_replaced", "\xed\xa0\x80",
                               "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}),
    [](const testing::TestParamInfo<StringCase>& p) { return std::string(p.param.name); });

struct NumberCase {
  const char* name;
  double in;
  const char* want;
};

class NumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, WritesShortestText) {
  Writer w;
  w.number(GetParam().in);
  EXPECT_EQ(w.take(), GetParam().want);
}

// Plain digits are used from 1e-6 up to but not including 1e21, and exponents outside that range,
// so both sides of each limit are listed. Exponents are not padded: 1e-7, not 1e-07. Negative zero
// keeps its sign, and NaN and infinity become null because JSON has no form for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTest,
    testing::Values(
        NumberCase{"whole", 2, "2"}, NumberCase{"quarter", 0.25, "0.25"},
        NumberCase{"half", 150.5, "150.5"}, NumberCase{"hundred_thousand", 100000, "100000"},
        NumberCase{"zero", 0, "0"}, NumberCase{"negative_zero", -0.0, "-0"},
        NumberCase{"not_exact_sum", 0.1 + 0.2, "0.30000000000000004"},
        NumberCase{"smallest_plain", 1e-6, "0.000001"}, NumberCase{"below_plain", 1e-7, "1e-7"},
        NumberCase{"negative_small", -1.5e-7, "-1.5e-7"},
        NumberCase{"two_exponent_digits", 1.2345e-10, "1.2345e-10"},
        NumberCase{"largest_plain", 1e20, "100000000000000000000"},
        NumberCase{"first_exponent", 1e21, "1e+21"},
        NumberCase{"large_fraction", 1.5e21, "1.5e+21"},
        NumberCase{"largest_double", std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        NumberCase{"smallest_double", std::numeric_limits<double>::denorm_min(), "5e-324"},
        NumberCase{"nan_has_no_form", std::nan(""), "null"},
        NumberCase{"infinity_has_no_form", std::numeric_limits<double>::infinity(), "null"}),
    [](const testing::TestParamInfo<NumberCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quarn::json
