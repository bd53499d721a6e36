// Durations: a signed count of nanoseconds (30s, 5m0s, 1h30m).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quarn::appconfig {

struct Duration {
  int64_t nanos = 0;

  static constexpr int64_t kMicrosecond = 1000;
  static constexpr int64_t kMillisecond = 1000 * kMicrosecond;
  static constexpr int64_t kSecond = 1000 * kMillisecond;
  static constexpr int64_t kMinute = 60 * kSecond;
  static constexpr int64_t kHour = 60 * kMinute;

  std::chrono::nanoseconds chrono() const { return std::chrono::nanoseconds(nanos); }
  // Canonical text: "0s", "300ms", "1.5s", "5m0s", "36h0m0s".
  std::string str() const;
  friend auto operator<=>(const Duration&, const Duration&) = default;
};

// The grammar alone, negative values included ("-1m" parses); error text
// "%q is not a duration like 30s or 5m".
Result<Duration> ParseDurationSigned(std::string_view text);

// The notation of config files: as above, and a negative value fails with
// "duration %q must not be negative".
Result<Duration> ParseDuration(std::string_view text);

}  // namespace quarn::appconfig
