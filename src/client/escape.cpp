/*
 * Encodes text byte by byte for request URLs, so a UTF-8 character comes out as one %XX per byte.
 * Both encoders let unreserved characters through and fall back on appendPercent; they differ in
 * how they treat the space and the reserved characters a path may keep.
 */
#include "client/escape.h"

namespace quarn::client {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void appendPercent(std::string& out, char c) {
  // Where char is signed, a byte such as 0xC3 is negative and the shift would index before the
  // table; as 195 it gives 12 and 3, so %C3.
  auto b = static_cast<unsigned char>(c);
  out += '%';
  out += kUpperHex[b >> 4];
  out += kUpperHex[b & 0xF];
}

void appendFormEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    if (isUnreserved(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendPercent(out, c);
    }
  }
}

}  // namespace

std::string escapePathSegment(std::string_view s) {
  // Left as they are, these would be read as steps up the path and address
  // another resource, such as the app itself.
  if (s == ".") return "%2E";
  if (s == "..") return "%2E%2E";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '$':
      case '&':
      case '+':
      case ':':
      case '=':
      case '@':
        out += c;
        break;
      default:
        if (isUnreserved(c)) {
          out += c;
        } else {
          appendPercent(out, c);
        }
    }
  }
  return out;
}

std::string encodeQuery(const Query& query) {
  std::string out;
  for (const auto& [key, values] : query) {
    for (const auto& value : values) {
      if (!out.empty()) out += '&';
      appendFormEscaped(out, key);
      out += '=';
      appendFormEscaped(out, value);
    }
  }
  return out;
}

}  // namespace quarn::client
