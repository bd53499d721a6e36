/*
 * Quotes, trims, joins, folds and parses text, partly byte by byte and partly as UTF-8. The
 * Unicode part rests on decodeRune, which reports a length of one for a bad byte, so the loops in
 * quote, runeCount and trimSpace can step over it or stop there. The functions share no state.
 * Those that return a string_view give a part of their argument, so the text behind it must
 * outlive the result.
 */
#include "base/text.h"

#include <charconv>
#include <cstdint>

namespace quarn {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexEscape(std::string& out, char prefix, uint32_t value, int digits) {
  out += '\\';
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHex[(value >> shift) & 0xF];
}

// Printable in the sense of %q: letters, marks, numbers, punctuation,
// symbols and the ASCII space. Without a Unicode table we treat the known
// non-printing ranges (controls, format characters, separators other than
// U+0020, surrogates, non-characters) as non-printable and the rest as
// printable.
bool isPrintable(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c <= 0x9F) return false;
  switch (c) {
    case 0x00A0:
    case 0x00AD:
    case 0x061C:
    case 0x06DD:
    case 0x070F:
    case 0x180E:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return false;
    default:
      break;
  }
  if (c >= 0x2000 && c <= 0x200F) return false;
  if (c >= 0x202A && c <= 0x202E) return false;
  if (c >= 0x2060 && c <= 0x206F) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;  // private use
  // Of this last stretch only U+FFFC and U+FFFD count as printable.
  if (c >= 0xFFF0 && c <= 0xFFFF) return c >= 0xFFFC && c <= 0xFFFD;
  // The last two code points of a plane are non-characters; the mask ignores the plane and the
  // lowest bit, so it catches both U+1FFFE and U+1FFFF.
  if ((c & 0xFFFE) == 0xFFFE) return false;
  if (c >= 0xE0000) return false;  // tags, variation selectors supplement, private use planes
  return c <= 0x10FFFF;
}

}  // namespace

// Needs i < s.size(), since s[i] is read at once. The lead byte gives the number of bytes to
// follow, the first bits of the value and the smallest value that length may carry. E2 82 AC
// starts as 2, becomes 0x82 and ends as 0x20AC with len 3.
char32_t decodeRune(std::string_view s, size_t i, size_t& len) {
  // Set before the first return, so a failure still moves the caller's loop ahead by one byte.
  len = 1;
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return b0;
  size_t need;
  char32_t cp, min;
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so these lead
  // bytes are refused.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return static_cast<char32_t>(-1);
  }
  // i + need is the index of the last byte, so it must lie below the size; a sequence cut off by
  // the end of the text is invalid.
  if (i + need >= s.size()) return static_cast<char32_t>(-1);
  for (size_t k = 1; k <= need; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return static_cast<char32_t>(-1);
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches what the lead byte alone does not show: E0 80 80 gives 0, below the 0x800 of its
  // length; ED A0 80 gives the surrogate U+D800; F4 90 80 80 gives 0x110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return static_cast<char32_t>(-1);
  len = need + 1;
  return cp;
}

// The size of `cp` alone picks the length, so U+00E9 becomes C3 A9. The value is not checked: a
// surrogate would be written as bytes that decodeRune refuses.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t len;
    if (decodeRune(s, i, len) == static_cast<char32_t>(-1)) return false;
    i += len;
  }
  return true;
}

std::string_view withoutByteOrderMark(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  return s;
}

size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    size_t len;
    decodeRune(s, i, len);
    i += len;
  }
  return n;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    size_t len;
    char32_t c = decodeRune(s, i, len);
    if (c == static_cast<char32_t>(-1)) {
      appendHexEscape(out, 'x', static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    // Has to come before the switch, whose cases go straight to the next round with continue.
    i += len;
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (isPrintable(c)) {
      appendUtf8(out, c);
    } else if (c < 0x20 || c == 0x7F) {
      appendHexEscape(out, 'x', c, 2);
    } else if (c <= 0xFFFF) {
      appendHexEscape(out, 'u', c, 4);
    } else {
      appendHexEscape(out, 'U', c, 8);
    }
  }
  out += '"';
  return out;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x2000 && c <= 0x200A);
  }
}

std::string_view trimSpace(std::string_view s) {
  for (;;) {
    if (s.empty()) return s;
    size_t len;
    char32_t c = decodeRune(s, 0, len);
    if (c == static_cast<char32_t>(-1) || !isWhiteSpace(c)) break;
    s.remove_prefix(len);
  }
  // Every white-space character is at most three bytes long in UTF-8.
  for (size_t len = 1; len <= 3 && len <= s.size();) {
    size_t decoded;
    char32_t c = decodeRune(s, s.size() - len, decoded);
    // Equal lengths mean that the character ends exactly where s ends. Without that test "a b"
    // would decode the space at len 2 and lose its b. U+3000 is E3 80 80: lengths 1 and 2 meet
    // stray continuation bytes, and length 3 matches.
    if (decoded == len && isWhiteSpace(c)) {
      s.remove_suffix(len);
      len = 1;
    } else {
      ++len;
    }
  }
  return s;
}

std::string_view trimAsciiSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

// Empty elements keep their separators: "a", "" and "b" joined with "," give "a,,b".
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix);
}
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix);
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // The bytes of a multi-byte UTF-8 character are 0x80 or above, so they never fall in this
    // range.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<int64_t> parseDecimal(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Checking the digits here refuses "+-5", which would otherwise reach from_chars as "-5".
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a minus but not a plus.
  std::string_view text = s.front() == '+' ? digits : s;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value that does not fit shows in ec. The minus is still part of the text, so the smallest
  // int64_t is accepted.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quarn
