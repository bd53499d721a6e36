#include <time.h>

#include "sys/clock.h"

namespace quarn::sys {

Time now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  Time t;
  t.unixSeconds = ts.tv_sec;
  t.nanos = static_cast<int32_t>(ts.tv_nsec);
  t.offsetSeconds = 0;
  return t;
}

CivilTime toLocal(const Time& t) {
  // localtime_r need not look at TZ again; tzset makes a changed TZ count.
  tzset();
  time_t seconds = static_cast<time_t>(t.unixSeconds);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return toUtc(t);
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace quarn::sys
