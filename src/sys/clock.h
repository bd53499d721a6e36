// The wall clock and the local time zone.
#pragma once

#include <cstdint>

#include "base/time.h"

namespace quarn::sys {

Time now();

struct CivilTime {
  int year, month, day, hour, minute, second;
};

// `t` in the local time zone (TZ honoured).
CivilTime toLocal(const Time& t);
CivilTime toUtc(const Time& t);

}  // namespace quarn::sys
