/*
 * Tests a request before it is sent: first the scheme of its URL, then its headers one by one,
 * stopping at the first failure and returning that error.
 */
#include "sys/request_check.h"

#include <algorithm>

#include "base/text.h"
#include "sys/origin.h"

namespace quarn::sys {

namespace {

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

Status checkHeader(const std::string& name, const std::string& value) {
  // all_of is true for an empty range, so an empty name needs its own test.
  if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) {
    return fail(Error::plain("invalid header field name " + quote(name)));
  }
  for (char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') {
      return fail(Error::plain("invalid header field value for " + quote(name)));
    }
  }
  return {};
}

}  // namespace

Status checkRequest(const HttpRequest& req) {
  auto origin = originOf(req.url);
  if (!origin || (origin->scheme != "http" && origin->scheme != "https")) {
    size_t end = req.url.find("://");
    std::string scheme = end == std::string::npos ? "" : asciiLower(req.url.substr(0, end));
    return fail(Error::plain("unsupported protocol scheme " + quote(scheme)));
  }
  for (const auto& [name, value] : req.headers) {
    Status ok = checkHeader(name, value);
    if (!ok) return ok;
  }
  return {};
}

}  // namespace quarn::sys
