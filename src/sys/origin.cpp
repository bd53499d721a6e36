/*
 * Splits an absolute URL into lower-case scheme, lower-case host and numeric port, so that two
 * origins can be compared field by field. User info, path, query and fragment are ignored, and
 * malformed input gives nothing.
 */
#include "sys/origin.h"

#include "base/text.h"

namespace quarn::sys {

std::optional<Origin> originOf(std::string_view url) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  Origin origin;
  origin.scheme = asciiLower(url.substr(0, schemeEnd));
  std::string_view authority = url.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  origin.host = asciiLower(host);

  if (port.empty()) {
    if (origin.scheme == "http") origin.port = 80;
    if (origin.scheme == "https") origin.port = 443;
    return origin;
  }
  // Five digits cannot overflow the int; 99999 gets through here and is refused below.
  if (port.size() > 5) return std::nullopt;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    origin.port = origin.port * 10 + (c - '0');
  }
  if (origin.port > 65535) return std::nullopt;
  return origin;
}

}  // namespace quarn::sys
