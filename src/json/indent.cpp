/*
 * Lays out JSON text again in one pass over its characters, with the nesting depth as the only
 * state kept between them. Strings are copied whole, so brackets, commas and spaces inside them
 * are not taken for structure.
 */
#include "json/indent.h"

namespace quarn::json {

namespace {

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Index of the next character that is not white space, from i on.
size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isJsonSpace(s[i]))
    ++i;
  return i;
}

}  // namespace

std::string indent(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    switch (c) {
      case '"': {
        size_t end = i + 1;
        // An escape counts as two characters, so \" does not end the string. That step can
        // overshoot a text that ends in a backslash, hence the clamp below.
        while (end < s.size() && s[end] != '"')
          end += s[end] == '\\' ? 2 : 1;
        end = end < s.size() ? end + 1 : s.size();
        out.append(s.data() + i, end - i);
        i = end - 1;
        break;
      }
      case '{':
      case '[': {
        size_t next = skipSpace(s, i + 1);
        char close = c == '{' ? '}' : ']';
        out += c;
        if (next < s.size() && s[next] == close) {
          out += close;
          i = next;
        } else {
          newline(out, ++depth);
        }
        break;
      }
      case '}':
      case ']':
        // Depth stays at 0 on a stray closer, as a negative one would become a huge count in
        // newline.
        if (depth > 0) --depth;
        newline(out, depth);
        out += c;
        break;
      case ',':
        out += ',';
        newline(out, depth);
        break;
      case ':':
        out += ": ";
        break;
      default:
        if (!isJsonSpace(c)) out += c;
        break;
    }
  }
  return out;
}

}  // namespace quarn::json
