// The server's rules for request members, collected per request so that a
// refusal lists every broken rule with where it is.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "appconfig/config.h"
#include "reply.h"

namespace quarn::devserver {

// Lengths in characters (UTF-8 code points).
bool lengthWithin(std::string_view s, size_t min, size_t max);

class Rules {
 public:
  // Records `message` at `location` unless `ok`.
  void check(bool ok, std::string location, std::string message);
  bool broken() const { return !errors_.empty(); }
  Reply reply() const { return invalid(errors_); }

 private:
  std::vector<Violation> errors_;
};

// Records every rule the config breaks, each at `prefix` and the config key
// its message starts with ("body.config.scale.count"), or at the location
// `moved` gives for that key.
void checkConfig(Rules& rules, const appconfig::Config& config, const std::string& prefix,
                 const std::map<std::string, std::string>& moved = {});

}  // namespace quarn::devserver
