/*
 * Tests RFC 3339 parsing and formatting, along with the conversion between Time and a single count
 * of nanoseconds. A Time holds whole seconds since 1970, a nanosecond part that counts forward
 * from them, and an offset that changes the written clock but not the instant. Most checks parse a
 * text, look at the fields, then format the value again.
 */
#include "base/time.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

struct RoundTripCase {
  const char* name;
  const char* text;
  int64_t unixSeconds;
  int32_t nanos;
  int32_t offsetSeconds;
};

// Each text must already be in the form that formatRFC3339 writes, because it is compared with the
// output unchanged. Texts that parse but are written differently belong in NormalisesWhatIsRead.
class TimeRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(TimeRoundTripTest, ParsesTheInstantAndWritesTheSameText) {
  const auto& c = GetParam();
  auto t = parseRFC3339(c.text);
  ASSERT_TRUE(t) << t.error().text();
  EXPECT_EQ(t->unixSeconds, c.unixSeconds);
  EXPECT_EQ(t->nanos, c.nanos);
  EXPECT_EQ(t->offsetSeconds, c.offsetSeconds);
  EXPECT_EQ(formatRFC3339(*t), c.text);
}

// The two offset cases name the same second: 12:00 at +02:00 and 06:30 at -03:30 are both 10:00
// UTC. The time just before 1970 is second -1 plus 999,999,999 nanoseconds, not second 0 with a
// negative part.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeRoundTripTest,
    testing::Values(
        RoundTripCase{"utc", "2026-12-15T15:41:00Z", 1797349260, 0, 0},
        RoundTripCase{"positive_offset", "2024-02-29T12:00:00+02:00", 1709200800, 0, 7200},
        RoundTripCase{"negative_half_hour_offset", "2024-02-29T06:30:00.5-03:30", 1709200800,
                      500'000'000, -12600},
        RoundTripCase{"all_nine_digits", "2026-12-15T15:41:00.123456789Z", 1797349260, 123'456'789,
                      0},
        RoundTripCase{"before_1970", "1969-12-31T23:59:59.999999999Z", -1, 999'999'999, 0},
        RoundTripCase{"zero_time", "0001-01-01T00:00:00Z", Time::kZeroUnixSeconds, 0, 0},
        RoundTripCase{"last_second", "9999-12-31T23:59:59Z", 253402300799, 0, 0}),
    [](const testing::TestParamInfo<RoundTripCase>& p) { return std::string(p.param.name); });

// Trailing zeros of the fraction go, and a fraction of zeros goes along with its point. A zero
// offset is written as Z, and digits after the ninth are not kept.
TEST(FormatRFC3339, NormalisesWhatIsRead) {
  struct Case {
    const char* in;
    const char* want;
  };
  for (const Case& c : {
           Case{"2026-01-02T03:04:05.120Z", "2026-01-02T03:04:05.12Z"},
           Case{"2026-01-02T03:04:05.000Z", "2026-01-02T03:04:05Z"},
           Case{"2026-01-02T03:04:05+00:00", "2026-01-02T03:04:05Z"},
           Case{"2026-01-02t03:04:05z", "2026-01-02T03:04:05Z"},
           Case{"2026-01-02T03:04:05.1234567891Z", "2026-01-02T03:04:05.123456789Z"},
       }) {
    auto t = parseRFC3339(c.in);
    ASSERT_TRUE(t) << c.in << ": " << t.error().text();
    EXPECT_EQ(formatRFC3339(*t), c.want) << c.in;
  }
}

TEST(FormatRFC3339, WritesTheLocalClockOfTheOffset) {
  Time t;
  t.unixSeconds = 1709200800;  // 2024-02-29T10:00:00Z
  // The minus covers hours and minutes together, giving -20,700 seconds: 10:00 UTC becomes 04:15.
  // The +14:00 case below reaches midnight and so moves the date to 1 March.
  t.offsetSeconds = -(5 * 3600 + 45 * 60);
  EXPECT_EQ(formatRFC3339(t), "2024-02-29T04:15:00-05:45");
  t.offsetSeconds = 14 * 3600;
  EXPECT_EQ(formatRFC3339(t), "2024-03-01T00:00:00+14:00");
}

TEST(Time, DefaultIsTheZeroTime) {
  Time t;
  EXPECT_TRUE(t.isZero());
  EXPECT_EQ(formatRFC3339(t), "0001-01-01T00:00:00Z");
  Time later = t;
  later.nanos = 1;
  EXPECT_FALSE(later.isZero());
}

// 01:00 at +01:00 is midnight UTC, so isZero has to judge the instant and ignore the offset.
TEST(Time, ZeroInstantWithAnOffsetIsStillZero) {
  auto t = parseRFC3339("0001-01-01T01:00:00+01:00");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->isZero());
}

TEST(ParseRFC3339, RejectsMalformedText) {
  for (const char* text : {
           "",
           "2026-12-15",
           "26-12-15T15:41:00Z",
           "2026-12-15 15:41:00Z",
           "2026-13-01T00:00:00Z",
           "2026-00-01T00:00:00Z",
           "2026-02-29T00:00:00Z",
           "1900-02-29T00:00:00Z",
           "2026-04-31T00:00:00Z",
           "2026-01-01T24:00:00Z",
           "2026-01-01T00:60:00Z",
           "2026-01-01T00:00:60Z",
           "2026-01-01T00:00:00",
           "2026-01-01T00:00:00+0100",
           "2026-01-01T00:00:00+24:00",
           "2026-01-01T00:00:00.Z",
           "2026-01-01T00:00:00Zjunk",
           "2026-01-01T0a:00:00Z",
       }) {
    auto t = parseRFC3339(text);
    ASSERT_FALSE(t) << text;
    // The message must quote the rejected text, so that a user can tell which value was wrong.
    EXPECT_NE(t.error().text().find(text), std::string::npos) << t.error().text();
  }
}

TEST(ParseRFC3339, AcceptsLeapDayOfCenturyDivisibleBy400) {
  EXPECT_TRUE(parseRFC3339("2000-02-29T00:00:00Z"));
}

// Seconds round down, not toward zero, which keeps nanos in 0 to 999,999,999: -1,000,000,001
// becomes second -2 plus 999,999,999.
TEST(UnixNanos, ConvertsBothWays) {
  for (int64_t ns :
       {int64_t{0}, int64_t{-1}, int64_t{1'709'200'800'123'456'789}, int64_t{-1'000'000'001}}) {
    Time t = Time::fromUnixNanos(ns);
    EXPECT_GE(t.nanos, 0);
    EXPECT_LT(t.nanos, 1'000'000'000);
    EXPECT_EQ(t.unixNanos(), ns);
  }
  Time t = Time::fromUnixNanos(-1);
  EXPECT_EQ(t.unixSeconds, -1);
  EXPECT_EQ(t.nanos, 999'999'999);
  EXPECT_EQ(formatRFC3339(t), "1969-12-31T23:59:59.999999999Z");
}

// A signed 64-bit count of nanoseconds reaches only from about 1677 to 2262, so years 1 and 9999
// give the nearest limit instead of overflowing.
TEST(UnixNanos, ClampsTimesOutsideTheRange) {
  EXPECT_EQ(Time{}.unixNanos(), INT64_MIN);
  auto late = parseRFC3339("9999-01-01T00:00:00Z");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->unixNanos(), INT64_MAX);
}

}  // namespace
}  // namespace quarn
