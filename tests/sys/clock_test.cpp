/*
 * Checks how Unix seconds turn into calendar fields, in UTC and in the zone that TZ names, and
 * that now() agrees with the system clock. The conversion tests build a Time with at() and compare
 * whole CivilTime values through the comparison and printer below. The local-time tests set TZ
 * themselves before converting, so the zone of the machine does not matter.
 */
#include "sys/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "sys/set_env.h"

namespace quarn::sys {

// Kept outside the unnamed namespace, as is PrintTo, so that argument-dependent lookup finds it
// from inside the gtest templates.
bool operator==(const CivilTime& a, const CivilTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// gtest calls this when a comparison fails. Fields are not padded: the epoch prints as 1970-1-1
// 0:0:0.
void PrintTo(const CivilTime& c, std::ostream* os) {
  *os << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
      << c.second;
}

namespace {

struct CivilCase {
  int64_t unixSeconds;
  CivilTime want;
};

Time at(int64_t seconds, int32_t offset = 0) {
  Time t;
  t.unixSeconds = seconds;
  t.offsetSeconds = offset;
  return t;
}

TEST(ClockTest, ToUtcConvertsByCalendarRules) {
  // The -1 row needs division that rounds down: it is day -1 and second 86399 of that day, while
  // plain C++ division would give day 0.
  const CivilCase cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}},      // leap day of a year divisible by 400
      {4107542399, {2100, 2, 28, 23, 59, 59}},  // 2100 is no leap year
      {4107542400, {2100, 3, 1, 0, 0, 0}},
      {1781538070, {2026, 6, 15, 15, 41, 10}},
      {1798558199, {2026, 12, 29, 15, 29, 59}},
      {Time::kZeroUnixSeconds, {1, 1, 1, 0, 0, 0}},
      {253402300799, {9999, 12, 31, 23, 59, 59}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtc(at(c.unixSeconds)), c.want) << c.unixSeconds;
  }
}

TEST(ClockTest, ToUtcIgnoresTheWrittenOffset) {
  // If the offset of 3600 counted, the hour would be 1.
  EXPECT_EQ(toUtc(at(0, 3600)), (CivilTime{1970, 1, 1, 0, 0, 0}));
}

TEST(ClockTest, ToLocalFollowsTzEvenWhenItChanges) {
  // POSIX TZ offsets count westward, so XST-3 lies three hours ahead of UTC and YST5 five hours
  // behind.
  quarn::testing::setEnv("TZ", "XST-3");
  EXPECT_EQ(toLocal(at(0)), (CivilTime{1970, 1, 1, 3, 0, 0}));
  // The same instant again in the same process: a zone remembered from the first call would still
  // give 03:00.
  quarn::testing::setEnv("TZ", "YST5");
  EXPECT_EQ(toLocal(at(0)), (CivilTime{1969, 12, 31, 19, 0, 0}));
  quarn::testing::setEnv("TZ", "UTC0");
  EXPECT_EQ(toLocal(at(1781538070)), toUtc(at(1781538070)));
}

TEST(ClockTest, ToLocalAppliesDaylightSavingRules) {
  // Central Europe: +1 in winter, +2 in summer.
  quarn::testing::setEnv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  // Both instants are midnight UTC, so the expected hour is the offset itself: 1 in January, 2 in
  // July.
  EXPECT_EQ(toLocal(at(1767225600)), (CivilTime{2026, 1, 1, 1, 0, 0}));
  EXPECT_EQ(toLocal(at(1782864000)), (CivilTime{2026, 7, 1, 2, 0, 0}));
}

TEST(ClockTest, NowIsTheWallClockWithNanoseconds) {
  // std::time may read a coarse clock that lags the precise one by a tick.
  auto seconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  int64_t before = seconds();
  Time t = now();
  int64_t after = seconds();
  EXPECT_GE(t.unixSeconds, before);
  EXPECT_LE(t.unixSeconds, after);
  EXPECT_GE(t.nanos, 0);
  EXPECT_LT(t.nanos, 1000000000);
  EXPECT_EQ(t.offsetSeconds, 0);
  // Two readings a little apart differ below the second.
  Time a = now();
  Time b = now();
  // Nanoseconds may drop only when a new second has begun, as from 999999999 to 5.
  EXPECT_TRUE(b.unixSeconds > a.unixSeconds || b.nanos >= a.nanos);
}

}  // namespace
}  // namespace quarn::sys
