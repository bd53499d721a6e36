// Sizes: a signed count of bytes with binary units (256mb, 1gb).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quarn::appconfig {

struct Size {
  int64_t bytes = 0;

  static constexpr int64_t kKB = 1024;
  static constexpr int64_t kMB = 1024 * kKB;
  static constexpr int64_t kGB = 1024 * kMB;

  // Canonical text: the largest unit that divides it exactly ("256mb", "1536b").
  std::string str() const;
  friend auto operator<=>(const Size&, const Size&) = default;
};

// Error text: "%q is not a size like 256mb or 1gb".
Result<Size> ParseSize(std::string_view text);

}  // namespace quarn::appconfig
