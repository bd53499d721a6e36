#include "rules.h"

#include "appconfig/validate.h"
#include "base/text.h"

namespace quarn::devserver {

bool validName(std::string_view s) {
  return appconfig::matchesNamePattern(s);
}

bool validVariableName(std::string_view s) {
  return s.size() <= appconfig::kMaxVariableName && appconfig::matchesVariableName(s);
}

bool validVolumeName(std::string_view s) {
  return appconfig::matchesVolumeName(s);
}

bool validHostname(std::string_view s) {
  return appconfig::ValidHostname(s);
}

bool lengthWithin(std::string_view s, size_t min, size_t max) {
  size_t n = runeCount(s);
  return n >= min && n <= max;
}

void Rules::check(bool ok, std::string location, std::string message) {
  if (!ok) errors_.push_back(Violation{std::move(message), std::move(location)});
}

}  // namespace quarn::devserver
