// A point in time as the API writes it: an instant plus the UTC offset it was
// written with, so that a time read from an answer is written back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quarn {

struct Time {
  // Seconds since 1970-01-01T00:00:00Z and the nanoseconds within that second.
  int64_t unixSeconds = kZeroUnixSeconds;
  int32_t nanos = 0;
  // Offset from UTC in seconds that the time was written with (0 writes "Z").
  int32_t offsetSeconds = 0;

  // The zero time, 0001-01-01T00:00:00Z, stands for "no time".
  static constexpr int64_t kZeroUnixSeconds = -62135596800;
  bool isZero() const { return unixSeconds == kZeroUnixSeconds && nanos == 0; }

  static Time fromUnixNanos(int64_t ns);
  int64_t unixNanos() const;

  friend bool operator==(const Time&, const Time&) = default;
};

// RFC 3339 with only the fractional digits needed, "Z" for a zero offset.
std::string formatRFC3339(const Time& t);
Result<Time> parseRFC3339(std::string_view text);

}  // namespace quarn
