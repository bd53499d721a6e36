/*
 * Finds headers of a recorded request by scanning its list in stored order with ASCII letter case
 * ignored, so a repeated name yields its earliest value or all of them.
 */
#include "base/text.h"
#include "e2e/test_server.h"

namespace quarn::testing {

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalFoldAscii(key, name)) return value;
  }
  return "";
}

std::vector<std::string> RecordedRequest::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (equalFoldAscii(key, name)) values.push_back(value);
  }
  return values;
}

}  // namespace quarn::testing
