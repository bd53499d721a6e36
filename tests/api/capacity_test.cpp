/*
 * Pins how byte counts are written and how memory and disk shares are rounded, with inputs placed
 * where the result changes: unit borders, exact ties, missing totals and the ends of int64_t.
 * Memory use rounds up and free disk rounds down, so both lean towards showing a server as fuller
 * than it is.
 */
#include "api/capacity.h"

#include <gtest/gtest.h>

namespace quarn::api {
namespace {

TEST(FormatBytes, UsesBinaryUnitsAndRoundsTiesToEven) {
  struct Case {
    int64_t bytes;
    const char* want;
  };
  // The unit is picked before rounding, so 1048575 gives 1024KB and not 1.0MB. One decimal is kept
  // below ten units: 10239 gives 10.0KB, 10240 gives 10KB. Negative counts stay in plain bytes.
  for (const Case& c : {
           Case{0, "0B"},
           Case{1023, "1023B"},
           Case{1024, "1.0KB"},
           Case{1280, "1.2KB"},  // 1.25, a tie
           Case{1536, "1.5KB"},
           Case{1792, "1.8KB"},  // 1.75, a tie
           Case{2304, "2.2KB"},  // 2.25, a tie
           Case{9984, "9.8KB"},  // 9.75, a tie
           Case{10239, "10.0KB"},
           Case{10240, "10KB"},
           Case{10752, "10KB"},  // 10.5, a tie
           Case{11776, "12KB"},  // 11.5, a tie
           Case{1048575, "1024KB"},
           Case{268435456, "256MB"},
           Case{2147483648, "2.0GB"},
           Case{int64_t{5} << 50, "5120TB"},
           Case{INT64_MAX, "8388608TB"},
           Case{-1, "-1B"},
           Case{-2048, "-2048B"},
       }) {
    EXPECT_EQ(FormatBytes(c.bytes), c.want) << c.bytes;
  }
}

Server memory(int64_t instanceMb, int64_t appMb) {
  Server s;
  s.instanceMemoryMb = instanceMb;
  s.appMemoryMb = appMb;
  return s;
}

Server disk(int64_t freeBytes, int64_t totalBytes) {
  Server s;
  s.diskFreeBytes = freeBytes;
  s.diskTotalBytes = totalBytes;
  return s;
}

TEST(MemoryPercent, RoundsUpAndHasNoValueWithoutAppMemory) {
  EXPECT_EQ(MemoryPercent(memory(100, 0)), std::nullopt);
  EXPECT_EQ(MemoryPercent(memory(100, -5)), std::nullopt);
  EXPECT_EQ(MemoryPercent(memory(0, 1000)), 0);
  EXPECT_EQ(MemoryPercent(memory(1, 1000)), 1);
  EXPECT_EQ(MemoryPercent(memory(3072, 7680)), 40);
  EXPECT_EQ(MemoryPercent(memory(3073, 7680)), 41);
  EXPECT_EQ(MemoryPercent(memory(1500, 1000)), 150);
}

TEST(MemoryPercent, HugeFiguresDoNotOverflow) {
  // Multiplying by 100 in 64 bits would overflow here. The exact share is just under 50 and rounds
  // up.
  EXPECT_EQ(MemoryPercent(memory(INT64_MAX / 2, INT64_MAX)), 50);
  // The true percentage does not fit, so the result stops at INT64_MAX.
  EXPECT_EQ(MemoryPercent(memory(INT64_MAX, 1)), INT64_MAX);
}

TEST(DiskFreePercent, RoundsDownAndHasNoValueUntilReported) {
  EXPECT_EQ(DiskFreePercent(disk(500, 0)), std::nullopt);
  EXPECT_EQ(DiskFreePercent(disk(500, -1)), std::nullopt);
  EXPECT_EQ(DiskFreePercent(disk(15, 100)), 15);
  EXPECT_EQ(DiskFreePercent(disk(149, 1000)), 14);
  EXPECT_EQ(DiskFreePercent(disk(0, 1000)), 0);
  EXPECT_EQ(DiskFreePercent(disk(1000, 1000)), 100);
  EXPECT_EQ(DiskFreePercent(disk(INT64_MAX - 1, INT64_MAX)), 99);
}

}  // namespace
}  // namespace quarn::api
