/*
 * Makes an absolute URL out of a base and a reference to it. Both are split into parts, those the
 * reference lacks at its front are taken from the base, dot segments are removed from a path the
 * reference supplies, and the result is joined and percent-encoded where it is not ASCII.
 * Fragments are dropped by the split.
 */
#include "sys/url_reference.h"

#include <cstdio>

namespace quarn::sys {

namespace {

// The views point into the string given to split, which must outlive them. An absent query differs
// from an empty one: the reference "?" replaces the base's query with an empty one.
struct Parts {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
};

bool isSchemeChar(char c, bool first) {
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

Parts split(std::string_view url) {
  Parts p;
  url = url.substr(0, url.find('#'));
  size_t colon = url.find(':');
  // A colon after the first "/" or "?" belongs to the path or query, as in "a/b:c".
  if (colon != std::string_view::npos && colon > 0 && colon < url.find_first_of("/?")) {
    bool scheme = true;
    for (size_t i = 0; i < colon && scheme; ++i)
      scheme = isSchemeChar(url[i], i == 0);
    if (scheme) {
      p.scheme = url.substr(0, colon);
      url.remove_prefix(colon + 1);
    }
  }
  if (url.starts_with("//")) {
    size_t end = url.find_first_of("/?", 2);
    if (end == std::string_view::npos) end = url.size();
    p.authority = url.substr(2, end - 2);
    url.remove_prefix(end);
  }
  size_t question = url.find('?');
  if (question != std::string_view::npos) {
    p.query = url.substr(question + 1);
    url = url.substr(0, question);
  }
  p.path = url;
  return p;
}

// The "remove_dot_segments" step of URL resolution.
std::string removeDots(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      // Keeps the second slash, which starts the next segment: "/./b" becomes "/b".
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Takes back the last segment with its slash: for "/a/b/../c", out shrinks from "/a/b" to
      // "/a" and ends as "/a/c". With out already empty, nothing happens.
      size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Searching from 1 skips the slash that leads the segment.
      size_t next = in.find('/', 1);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

std::string merge(const Parts& base, std::string_view path) {
  if (base.authority && base.path.empty()) return "/" + std::string(path);
  size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  // Replaces what follows the last slash: "/a/b" with "c" gives "/a/c".
  return std::string(base.path.substr(0, slash + 1)) + std::string(path);
}

std::string encodeNonAscii(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Room for "%C3" and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> resolveReference(std::string_view base, std::string_view ref) {
  for (char c : ref) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return std::nullopt;
  }
  Parts from = split(base);
  if (!from.scheme || !from.authority) return std::nullopt;
  Parts r = split(ref);

  std::string_view scheme = r.scheme ? *r.scheme : *from.scheme;
  std::string_view authority;
  std::string path;
  std::optional<std::string_view> query = r.query;
  if (r.scheme || r.authority) {
    // A scheme without an authority, such as "mailto:x", yields no URL.
    if (!r.authority) return std::nullopt;
    authority = *r.authority;
    path = removeDots(r.path);
  } else {
    authority = *from.authority;
    if (r.path.empty()) {
      path = std::string(from.path);
      if (!query) query = from.query;
    } else if (r.path.front() == '/') {
      path = removeDots(r.path);
    } else {
      path = removeDots(merge(from, r.path));
    }
  }
  if (path.empty()) path = "/";

  std::string url = std::string(scheme) + "://" + std::string(authority) + path;
  if (query) url += "?" + std::string(*query);
  return encodeNonAscii(url);
}

}  // namespace quarn::sys
