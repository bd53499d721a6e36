/*
 * Picks the proxy for a URL from environment variables that are read through the caller's lookup
 * function. The scheme selects the variable; then loopback hosts and hosts matched by NO_PROXY are
 * sent direct. An empty result means a direct connection, and any other result carries a scheme.
 */
#include "sys/proxy.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "sys/origin.h"

namespace quarn::sys {

namespace {

// A variable set to an empty value counts as unset, so the lower-case name is tried next.
std::string firstSet(const EnvLookup& getenv, std::string_view upper, std::string_view lower) {
  std::string value = getenv(upper);
  return value.empty() ? getenv(lower) : value;
}

std::optional<uint32_t> parseIPv4(std::string_view text) {
  uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    uint32_t value = 0;
    // Reads a fourth digit only to refuse it below, which also keeps the value small.
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + static_cast<uint32_t>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    text.remove_prefix(digits);
    address = address << 8 | value;
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  auto v4 = parseIPv4(host);
  return v4 && (*v4 >> 24) == 127;
}

// One NO_PROXY entry against the host and port of the request.
bool entryMatches(std::string_view entry, const Origin& target) {
  std::string_view port;
  if (entry.find('/') != std::string_view::npos) {
    size_t slash = entry.find('/');
    auto network = parseIPv4(entry.substr(0, slash));
    auto host = parseIPv4(target.host);
    std::string_view bitsText = entry.substr(slash + 1);
    if (!network || !host || bitsText.empty() || bitsText.size() > 2) return false;
    int bits = 0;
    for (char c : bitsText) {
      if (c < '0' || c > '9') return false;
      bits = bits * 10 + (c - '0');
    }
    if (bits > 32) return false;
    uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (*network & mask) == (*host & mask);
  }

  std::string_view host = entry;
  if (!entry.empty() && entry.front() == '[') {
    size_t close = entry.find(']');
    if (close == std::string_view::npos) return false;
    host = entry.substr(1, close - 1);
    if (close + 1 < entry.size() && entry[close + 1] == ':') port = entry.substr(close + 2);
  } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
    size_t colon = entry.find(':');
    host = entry.substr(0, colon);
    port = entry.substr(colon + 1);
  }
  if (!port.empty() && port != std::to_string(target.port)) return false;
  // "*.example.com" becomes ".example.com", which matches "a.example.com" but not "example.com".
  if (startsWith(host, "*.")) host.remove_prefix(1);
  if (host.empty()) return false;
  if (host.front() == '.') return endsWith(target.host, host);
  // "example.com" matches itself and "a.example.com"; the dot check keeps out "badexample.com".
  return target.host == host || (target.host.size() > host.size() && endsWith(target.host, host) &&
                                 target.host[target.host.size() - host.size() - 1] == '.');
}

bool bypassed(const Origin& target, const EnvLookup& getenv) {
  // Lower case, because originOf lowers the host it is compared with.
  std::string list = asciiLower(firstSet(getenv, "NO_PROXY", "no_proxy"));
  std::string_view rest = list;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view entry = trimAsciiSpace(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (entry == "*") return true;
    if (!entry.empty() && entryMatches(entry, target)) return true;
  }
  return false;
}

}  // namespace

std::string proxyForUrl(std::string_view url, const EnvLookup& getenv) {
  auto target = originOf(url);
  if (!target) return "";
  std::string proxy;
  if (target->scheme == "https") {
    proxy = firstSet(getenv, "HTTPS_PROXY", "https_proxy");
  } else if (target->scheme == "http") {
    // Under CGI, HTTP_PROXY is the request's "Proxy:" header, set by
    // whoever sent the request.
    proxy = getenv("REQUEST_METHOD").empty() ? firstSet(getenv, "HTTP_PROXY", "http_proxy")
                                             : getenv("http_proxy");
  }
  if (proxy.empty() || isLoopback(target->host) || bypassed(*target, getenv)) return "";
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace quarn::sys
