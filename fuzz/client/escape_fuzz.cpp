// Texts put into request URLs: a path segment stays one segment that reads
// back to the text, and a query reads back to its pairs in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/escape.h"

namespace {

using namespace quarn;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The inverse of the escaping: %XX (upper-case hex) and, in forms, "+".
// Nothing when the text holds what no escaping writes.
std::optional<std::string> unescape(std::string_view s, bool form) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexDigit(s[i + 1]);
      int lo = hexDigit(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (form && c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

bool isSegmentByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.~$&+:=@%").find(c) != std::string_view::npos;
}

bool isFormByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.~+%").find(c) != std::string_view::npos;
}

void checkSegment(std::string_view text) {
  std::string segment = client::escapePathSegment(text);
  if (segment == "." || segment == ".." || segment.empty() != text.empty()) std::abort();
  for (char c : segment) {
    if (!isSegmentByte(c)) std::abort();
  }
  auto back = unescape(segment, false);
  if (!back || *back != text) std::abort();
}

// Each line is one pair: the key up to the first tab, the value after it.
void checkQuery(std::string_view text) {
  client::Query query;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    size_t tab = line.find('\t');
    std::string key(line.substr(0, tab));
    std::string value(tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1));
    query[key].push_back(value);
  }
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& [key, values] : query) {
    for (const auto& value : values)
      expected.emplace_back(key, value);
  }

  std::string encoded = client::encodeQuery(query);
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string_view rest = encoded;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) std::abort();
    for (char c : pair.substr(0, eq)) {
      if (!isFormByte(c)) std::abort();
    }
    for (char c : pair.substr(eq + 1)) {
      if (!isFormByte(c)) std::abort();
    }
    auto key = unescape(pair.substr(0, eq), true);
    auto value = unescape(pair.substr(eq + 1), true);
    if (!key || !value) std::abort();
    pairs.emplace_back(std::move(*key), std::move(*value));
  }
  // An empty key with an empty value is still a pair ("="), so nothing is
  // lost even then.
  if (pairs != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkSegment(text);
  checkQuery(text);
  return 0;
}
