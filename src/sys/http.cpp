/*
 * Scans the header list in order, comparing lower-cased copies of the names.
 */
#include "sys/http.h"

#include "base/text.h"

namespace quarn::sys {

std::optional<std::string> headerValue(const Headers& headers, std::string_view name) {
  std::string wanted = asciiLower(name);
  for (const auto& [key, value] : headers) {
    if (asciiLower(key) == wanted) return value;
  }
  // Distinct from a header present with no value, which gives an empty string.
  return std::nullopt;
}

}  // namespace quarn::sys
