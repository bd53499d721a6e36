/*
 * Collects broken rules as violations, one at a time through check or many at once from the error
 * text of config validation.
 */
#include "rules.h"

#include <algorithm>

#include "appconfig/validate.h"
#include "base/text.h"

namespace quarn::devserver {

bool lengthWithin(std::string_view s, size_t min, size_t max) {
  size_t n = runeCount(s);
  return n >= min && n <= max;
}

void checkConfig(Rules& rules, const appconfig::Config& config, const std::string& prefix,
                 const std::map<std::string, std::string>& moved) {
  auto st = appconfig::Validate(config);
  if (st) return;
  std::string_view all = st.error().text();
  while (!all.empty()) {
    std::string_view message = all.substr(0, all.find('\n'));
    // The last message has no newline after it, so min keeps the cut within the text.
    all.remove_prefix(std::min(all.size(), message.size() + 1));
    // The key ends at the first space or colon: "scale.count: too low" gives "scale.count".
    std::string key(message.substr(0, message.find_first_of(" :")));
    auto it = moved.find(key);
    rules.check(false, it != moved.end() ? it->second : prefix + key, std::string(message));
  }
}

void Rules::check(bool ok, std::string location, std::string message) {
  if (!ok) errors_.push_back(Violation{std::move(message), std::move(location)});
}

}  // namespace quarn::devserver
