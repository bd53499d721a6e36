/*
 * Turns byte counts into short text and a server's figures into whole percentages. The percentages
 * multiply by 100 in 128 bits before dividing, then clamp to 64, so large inputs neither lose
 * precision nor overflow. Both roundings err towards a fuller server: reserved memory goes up,
 * free disk goes down.
 */
#include "api/capacity.h"

#include <charconv>
#include <limits>

namespace quarn::api {

namespace {

// Products of two 64-bit counts need more room than 64 bits.
__extension__ using Wide = __int128;

int64_t clampToInt64(Wide v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

std::string FormatBytes(int64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  auto value = static_cast<double>(bytes);
  int unit = 0;
  // The bound of 4 keeps the index inside kUnits, so larger counts stay in TB. 1536 leaves the
  // loop as 1.5 with unit 1; a negative count never enters it and prints as plain bytes.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  // Whole bytes never get a decimal. 2304 bytes is 2.25 of a KB, a tie that one decimal settles as
  // 2.2KB.
  int decimals = value < 10 && unit > 0 ? 1 : 0;
  char buf[400];  // room for the largest double in fixed notation
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  (void)ec;
  // to_chars writes no terminator, so end is what bounds the text.
  std::string out(buf, end);
  out += kUnits[unit];
  return out;
}

std::optional<int64_t> MemoryPercent(const Server& s) {
  if (s.appMemoryMb <= 0) return std::nullopt;
  Wide app = s.appMemoryMb;
  // Adding app - 1 makes the truncating division round up: 1 of 1000 gives (100 + 999) / 1000 = 1,
  // while 0 stays 0. The result passes 100 when instances reserve more than the app memory.
  return clampToInt64((Wide{s.instanceMemoryMb} * 100 + app - 1) / app);
}

std::optional<int64_t> DiskFreePercent(const Server& s) {
  if (s.diskTotalBytes <= 0) return std::nullopt;
  // Truncation does the rounding down: 999 of 1000 gives 99900 / 1000 = 99.
  return clampToInt64(Wide{s.diskFreeBytes} * 100 / s.diskTotalBytes);
}

}  // namespace quarn::api
