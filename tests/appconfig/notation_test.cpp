/*
 * Checks the two text notations of the config, sizes and durations, in both directions. Each type
 * is tested the same way: texts that must parse with their exact value, texts that must be refused
 * with the exact message, the canonical text that str() gives, and values that must survive being
 * printed and parsed again. The limits of int64_t run through all of it, since both types hold a
 * signed 64-bit count, of bytes or of nanoseconds.
 */
#include <gtest/gtest.h>

#include "appconfig/duration.h"
#include "appconfig/size.h"
#include "base/text.h"

namespace quarn::appconfig {
namespace {

constexpr int64_t MB = Size::kMB;
constexpr int64_t GB = Size::kGB;

// Read in both directions: the parse test goes from text to bytes, the print test from bytes to
// text.
struct SizeCase {
  std::string_view text;
  int64_t bytes;
};

// A number without a unit counts as megabytes, so 1024 is 1 GB, and units go up in steps of 1024.
// Case does not matter, and spaces inside are removed, which makes "1 024mb" the same as 1024mb.
// The last row is the largest whole number of megabytes that fits: one more would be 2^43 * 2^20 =
// 2^63 bytes.
TEST(ParseSize, AcceptsTheNotation) {
  const SizeCase cases[] = {
      {"256mb", 256 * MB},
      {"256MB", 256 * MB},
      {"256 mb", 256 * MB},
      {"256m", 256 * MB},
      {"256mib", 256 * MB},
      {"256MiB", 256 * MB},
      {"256", 256 * MB},
      {"1gb", GB},
      {"1g", GB},
      {"1GiB", GB},
      {"1024", GB},
      {" 1 GB ", GB},
      {"1 024mb", GB},
      {"\t2gb\n", 2 * GB},
      {"\u00a0\u30001 gb\u2009\u0085", GB},  // Unicode white space at the ends
      {"512kb", 524288},
      {"2kib", 2048},
      {"100b", 100},
      {"+2mb", 2 * MB},
      {"0", 0},
      {"0mb", 0},
      {"5ib", 5 * MB},
      {"007kb", 7 * 1024},
      {"8796093022207", 8796093022207 * MB},
  };
  for (const auto& c : cases) {
    auto got = ParseSize(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().text();
    EXPECT_EQ(got->bytes, c.bytes) << c.text;
  }
}

TEST(ParseSize, RefusesOtherTextQuotingItAsGiven) {
  const std::string_view cases[] = {
      "1.5gb",
      "1tb",
      "1 t",
      "gb",
      "-1gb",
      "",
      " ",
      "12x",
      "0x10mb",
      "1_000mb",
      "mb5",
      "1e3mb",
      "-5",
      "--5mb",
      "+mb",
      "b",
      "8796093022208",        // one MiB more than 64 bits of bytes hold
      "9223372036854775808",  // does not fit 64 bits at all
      "9007199254740992kb",   // fits as a number, not as bytes
      "1\"gb",
      "1\u00a0gb",  // only spaces are removed inside
  };
  for (auto text : cases) {
    auto got = ParseSize(text);
    ASSERT_FALSE(got.has_value()) << text << " read as " << got->bytes;
    EXPECT_EQ(got.error().text(), quote(text) + " is not a size like 256mb or 1gb") << text;
  }
  // The message quotes the text as it was given, with its outer spaces. These two expected texts
  // are written out instead of built with quote(), so they also fix how quotes and backslashes are
  // escaped.
  EXPECT_EQ(ParseSize(" 1 T ").error().text(), "\" 1 T \" is not a size like 256mb or 1gb");
  EXPECT_EQ(ParseSize("a\"b\\").error().text(), "\"a\\\"b\\\\\" is not a size like 256mb or 1gb");
}

// A unit is used only if it divides the value exactly: 1536 bytes are one and a half kilobytes and
// stay 1536b. Negative values stay in bytes even where a unit would fit, as -1024 shows.
TEST(SizeText, UsesTheLargestExactUnit) {
  const SizeCase cases[] = {
      {"256mb", 268435456},
      {"1gb", GB},
      {"1536mb", GB + GB / 2},
      {"1536b", 1536},
      {"1kb", 1024},
      {"1023b", 1023},
      {"0b", 0},
      {"-5b", -5},
      {"-1024b", -1024},
      {"500gb", 500 * GB},
      {"9223372036854775807b", INT64_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Size{c.bytes}.str(), c.text) << c.bytes;
}

TEST(SizeText, ReadsBackToTheSameSize) {
  // INT64_MAX - 1023 is 2^63 - 1024, the largest multiple of 1024 in range, and so the largest
  // value written in kb.
  for (int64_t bytes : {int64_t{0}, int64_t{1}, int64_t{1023}, int64_t{1024}, 3 * MB + 1, 7 * GB,
                        INT64_MAX, INT64_MAX - 1023}) {
    auto back = ParseSize(Size{bytes}.str());
    ASSERT_TRUE(back.has_value()) << bytes;
    EXPECT_EQ(back->bytes, bytes);
  }
}

constexpr int64_t kNs = 1;
constexpr int64_t kUs = Duration::kMicrosecond;
constexpr int64_t kMs = Duration::kMillisecond;
constexpr int64_t kS = Duration::kSecond;
constexpr int64_t kM = Duration::kMinute;
constexpr int64_t kH = Duration::kHour;

struct DurationCase {
  std::string_view text;
  int64_t nanos;
};

TEST(ParseDuration, AcceptsTheGrammar) {
  // Both code points in use for the micro sign are accepted, U+00B5 and U+03BC. The two long
  // fractions lie on either side of one ninth of an hour, which is exactly 400 s: the one just
  // below must lose a nanosecond, so no digit may be dropped early.
  const DurationCase cases[] = {
      {"30s", 30 * kS},
      {"5m", 5 * kM},
      {"1h30m", 90 * kM},
      {"1.5h", 90 * kM},
      {"300ms", 300 * kMs},
      {"0", 0},
      {"0s", 0},
      {"+5s", 5 * kS},
      {"1.5s", 1500 * kMs},
      {".5s", 500 * kMs},
      {"5.s", 5 * kS},
      {"1ns", kNs},
      {"2us", 2 * kUs},
      {"2\u00B5s", 2 * kUs},
      {"2\u03BCs", 2 * kUs},
      {"1h1m1s1ms1us1ns", kH + kM + kS + kMs + kUs + kNs},
      {"1s1s", 2 * kS},                      // groups add up, repeated units included
      {"1.0000000019s", kS + 1},             // truncated, not rounded
      {"0.1111111111111111112h", 400 * kS},  // the floor holds beyond 18 digits
      {"0.1111111111111111111h", 400 * kS - 1},
      {"9223372036854775807ns", INT64_MAX},
      {"2562047h47m16.854775807s", INT64_MAX},
  };
  for (const auto& c : cases) {
    auto got = ParseDuration(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().text();
    EXPECT_EQ(got->nanos, c.nanos) << c.text;
  }
}

// The rules are stricter than for sizes: units are lower case, white space is refused even at the
// ends, and only zero may go without a unit. 2562048h is refused because the range ends within the
// hour before it.
TEST(ParseDuration, RefusesOtherText) {
  const std::string_view cases[] = {
      "30",
      "5 m",
      "5M",
      "1d",
      "",
      "+",
      "-",
      ".s",
      "1.2.3s",
      "s",
      "1h 30m",
      " 5s",
      "5s ",
      "1e3s",
      "5sm",
      "5mss",
      "9223372036854775808ns",
      "2562048h",
      "99999999999999999999s",
      "0x5s",
      "5S",
      "\u00B5s",
      "1\u00C2s",
  };
  for (auto text : cases) {
    auto got = ParseDuration(text);
    ASSERT_FALSE(got.has_value()) << text << " read as " << got->nanos;
    EXPECT_EQ(got.error().text(), quote(text) + " is not a duration like 30s or 5m") << text;
  }
}

TEST(ParseDuration, RefusesNegativeValues) {
  EXPECT_EQ(ParseDuration("-5s").error().text(), "duration \"-5s\" must not be negative");
  EXPECT_EQ(ParseDuration("-1h30m").error().text(), "duration \"-1h30m\" must not be negative");
  // Zero is not negative, whatever its sign.
  EXPECT_EQ(ParseDuration("-0").value().nanos, 0);
  EXPECT_EQ(ParseDuration("-0s").value().nanos, 0);
  // A text that is not in the grammar is reported as such, sign or not.
  EXPECT_EQ(ParseDuration("-5").error().text(), "\"-5\" is not a duration like 30s or 5m");
}

TEST(ParseDurationSigned, KeepsNegativeValues) {
  EXPECT_EQ(ParseDurationSigned("-1m").value().nanos, -kM);
  // The negative side reaches one nanosecond further than the positive side, so the same digits
  // pass with a minus sign and fail without one.
  EXPECT_EQ(ParseDurationSigned("-9223372036854775808ns").value().nanos, INT64_MIN);
  EXPECT_EQ(ParseDurationSigned("-9223372036854775809ns").error().text(),
            "\"-9223372036854775809ns\" is not a duration like 30s or 5m");
  EXPECT_FALSE(ParseDurationSigned("9223372036854775808ns").has_value());
  EXPECT_EQ(ParseDurationSigned("x").error().text(), "\"x\" is not a duration like 30s or 5m");
}

// From one second up, each smaller unit down to seconds is written even if zero, as in 1h0m0s, and
// hours never turn into days. Below one second a single unit with a fraction is used. The last row
// matters because the magnitude of INT64_MIN does not fit in int64_t.
TEST(DurationText, IsCanonical) {
  const DurationCase cases[] = {
      {"0s", 0},
      {"1ns", 1},
      {"999ns", 999},
      {"1\u00B5s", kUs},
      {"1.5\u00B5s", 1500},
      {"300ms", 300 * kMs},
      {"999.999999ms", kS - 1},
      {"1.000001ms", kMs + 1},
      {"10s", 10 * kS},
      {"15s", 15000000000},
      {"1.5s", 1500 * kMs},
      {"1m30s", 90 * kS},
      {"5m0s", 300000000000},
      {"1h0m0s", kH},
      {"24h0m0s", 86400000000000},
      {"24h0m1s", 24 * kH + kS},
      {"36h0m0s", 36 * kH},
      {"1h0m0.000000001s", kH + 1},
      {"-5s", -5 * kS},
      {"-1.5\u00B5s", -1500},
      {"2562047h47m16.854775807s", INT64_MAX},
      {"-2562047h47m16.854775808s", INT64_MIN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Duration{c.nanos}.str(), c.text) << c.nanos;
}

TEST(DurationText, ReadsBackToTheSameDuration) {
  for (int64_t nanos : {int64_t{0}, int64_t{1}, kUs + 7, kMs - 1, kS + 1, 59 * kM + 59 * kS,
                        25 * kH + 3, INT64_MAX, -kS, INT64_MIN}) {
    // The signed parser is needed here, since ParseDuration would refuse -kS and INT64_MIN.
    auto back = ParseDurationSigned(Duration{nanos}.str());
    ASSERT_TRUE(back.has_value()) << nanos;
    EXPECT_EQ(back->nanos, nanos);
  }
}

}  // namespace
}  // namespace quarn::appconfig
