/*
 * Reads the system clock as Unix seconds plus nanoseconds, and breaks such a time into local
 * calendar fields.
 */
#include <time.h>
#include <windows.h>

#include "sys/clock.h"

namespace quarn::sys {

Time now() {
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  // 100-nanosecond ticks since 1601-01-01.
  constexpr int64_t kTicksTo1970 = 116444736000000000LL;
  constexpr int64_t kTicksPerSecond = 10000000;
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
  int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) -
      kTicksTo1970;
  Time t;
  t.unixSeconds = ticks / kTicksPerSecond;
  // A remainder of 1234567 ticks becomes 123456700 nanoseconds.
  t.nanos = static_cast<int32_t>(ticks % kTicksPerSecond * 100);
  t.offsetSeconds = 0;
  return t;
}

CivilTime toLocal(const Time& t) {
  // Rereads TZ, so a change made while running counts.
  _tzset();
  __time64_t seconds = t.unixSeconds;
  tm local{};
  // The system cannot convert times before 1970; those stay in UTC.
  if (_localtime64_s(&local, &seconds) != 0) return toUtc(t);
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace quarn::sys
