// Byte counts for people, and how full a server is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "api/servers.h"

namespace quarn::api {

// 1023B, 1.5KB, 10KB, 256MB, 2.0GB: powers of 1024 up to TB, one decimal
// below 10 of a unit, ties rounded to the even digit.
std::string FormatBytes(int64_t bytes);

// Percentage of the server's app memory that instances reserve, rounded up;
// nothing when the server has no app memory.
std::optional<int64_t> MemoryPercent(const Server& s);
// Percentage of the image disk that is free, rounded down; nothing until the
// agent has reported the disk's size.
std::optional<int64_t> DiskFreePercent(const Server& s);

}  // namespace quarn::api
