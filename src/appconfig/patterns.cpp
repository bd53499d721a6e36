#include <regex>

#include "appconfig/validate.h"

namespace quarn::appconfig {

namespace {

// Compiled on first use, which is thread-safe, and only read afterwards.
const std::regex& namePattern() {
  static const std::regex re("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$");
  return re;
}

const std::regex& variableNamePattern() {
  static const std::regex re("^[A-Za-z_][A-Za-z0-9_]*$");
  return re;
}

const std::regex& volumeNamePattern() {
  static const std::regex re("^[a-z0-9][a-z0-9_]{0,29}$");
  return re;
}

const std::regex& hostnamePattern() {
  static const std::regex re(R"(^(\*\.)?([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$)");
  return re;
}

bool matches(std::string_view text, const std::regex& re) {
  return std::regex_match(text.begin(), text.end(), re);
}

}  // namespace

// The length checks only spare the matcher texts that cannot match anyway,
// except for variable names, which have no bound of their own.
bool matchesNamePattern(std::string_view text) {
  return text.size() <= 63 && matches(text, namePattern());
}

bool matchesVariableName(std::string_view text) {
  return text.size() <= kMaxVariableName && matches(text, variableNamePattern());
}

bool matchesVolumeName(std::string_view text) {
  return text.size() <= 30 && matches(text, volumeNamePattern());
}

bool matchesHostnamePattern(std::string_view text) {
  return matches(text, hostnamePattern());
}

}  // namespace quarn::appconfig
