#include "sys/redirect.h"

#include <algorithm>

#include "base/text.h"
#include "sys/origin.h"

namespace quarn::sys {

namespace {

bool isOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  std::string lower = asciiLower(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

}  // namespace

std::optional<HttpRequest> redirectRequest(const HttpRequest& original, const HttpRequest& current,
                                           int status, const std::string& location) {
  if (location.empty()) return std::nullopt;
  HttpRequest next;
  next.url = location;
  switch (status) {
    case 301:
    case 302:
    case 303:
      next.method = current.method == "HEAD" ? "HEAD" : "GET";
      break;
    case 307:
    case 308:
      next.method = current.method;
      next.body = current.body;
      break;
    default:
      return std::nullopt;
  }

  auto from = originOf(original.url);
  auto to = originOf(location);
  bool sameServer = from && to && *from == *to;
  for (const auto& header : original.headers) {
    if (!sameServer && isOneOf(header.first, {"authorization", "cookie", "cookie2"})) continue;
    if (!next.body && isOneOf(header.first, {"content-type", "content-length"})) continue;
    next.headers.push_back(header);
  }
  return next;
}

}  // namespace quarn::sys
