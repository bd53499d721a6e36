#include "sys/clock.h"

namespace quarn::sys {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

CivilTime toUtc(const Time& t) {
  constexpr int64_t kSecondsPerDay = 86400;
  int64_t days = floorDiv(t.unixSeconds, kSecondsPerDay);
  int64_t secondsOfDay = t.unixSeconds - days * kSecondsPerDay;

  // Civil date from a day count, in 400-year eras that start on 1 March so
  // that the leap day falls at the end of a year.
  int64_t z = days + 719468;
  int64_t era = floorDiv(z, 146097);
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

  return CivilTime{static_cast<int>(year),
                   static_cast<int>(month),
                   static_cast<int>(day),
                   static_cast<int>(secondsOfDay / 3600),
                   static_cast<int>(secondsOfDay / 60 % 60),
                   static_cast<int>(secondsOfDay % 60)};
}

}  // namespace quarn::sys
