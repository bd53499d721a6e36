// The name patterns, matched by hand: they are small, and compiling a
// regular expression costs more than the rest of reading a config.
#include <string_view>

#include "appconfig/validate.h"

namespace quarn::appconfig {

namespace {

bool isLowerOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 1 to 63 lowercase letters, digits and hyphens, not starting or ending
// with a hyphen: an app name, and each label of a hostname but the last.
bool isLabel(std::string_view s) {
  if (s.empty() || s.size() > 63) return false;
  if (s.front() == '-' || s.back() == '-') return false;
  for (char c : s) {
    if (!isLowerOrDigit(c) && c != '-') return false;
  }
  return true;
}

// The last label of a hostname: 2 to 63 lowercase letters.
bool isTopLabel(std::string_view s) {
  if (s.size() < 2 || s.size() > 63) return false;
  for (char c : s) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

}  // namespace

bool matchesNamePattern(std::string_view text) {
  return isLabel(text);
}

bool matchesVariableName(std::string_view text) {
  if (text.empty() || text.size() > kMaxVariableName) return false;
  if (!isLetter(text.front()) && text.front() != '_') return false;
  for (char c : text) {
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

bool matchesVolumeName(std::string_view text) {
  if (text.empty() || text.size() > 30 || !isLowerOrDigit(text.front())) return false;
  for (char c : text) {
    if (!isLowerOrDigit(c) && c != '_') return false;
  }
  return true;
}

bool matchesHostnamePattern(std::string_view text) {
  if (text.starts_with("*.")) text.remove_prefix(2);
  size_t lastDot = text.rfind('.');
  if (lastDot == std::string_view::npos || !isTopLabel(text.substr(lastDot + 1))) return false;
  std::string_view labels = text.substr(0, lastDot);
  for (;;) {
    size_t dot = labels.find('.');
    if (!isLabel(labels.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    labels.remove_prefix(dot + 1);
  }
}

}  // namespace quarn::appconfig
