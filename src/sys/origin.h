// The scheme, host and port of a URL: what decides whether two URLs reach
// the same server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::sys {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case, without the brackets of an IPv6 address
  int port = 0;        // explicit, or the scheme's own (80, 443); 0 when unknown

  friend bool operator==(const Origin&, const Origin&) = default;
};

// Nothing for a text that is no absolute URL with a host.
std::optional<Origin> originOf(std::string_view url);

}  // namespace quarn::sys
