/*
 * Builds compact JSON by appending to a single string. Values and member names alike first pass
 * through beforeValue(), which decides on a comma from two pieces of state: a stack with one flag
 * per open container, and a mark that a name was just written. Begin and end calls must pair up,
 * because each end call pops that stack.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "base/text.h"

namespace quarn::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, char32_t c) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(c >> shift) & 0xF];
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // Copy the run of bytes that need no attention in one go.
    size_t runEnd = i;
    while (runEnd < s.size()) {
      auto b = static_cast<unsigned char>(s[runEnd]);
      if (b < 0x20 || b == '"' || b == '\\' || b == '<' || b == '>' || b == '&' || b >= 0x80) break;
      ++runEnd;
    }
    out.append(s.data() + i, runEnd - i);
    i = runEnd;
    if (i == s.size()) break;

    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          appendUnicodeEscape(out, b);
          break;
      }
      ++i;
      continue;
    }
    size_t len;
    // `len` moves `i` on even when decoding fails, so one replacement character stands for `len`
    // bytes of input.
    char32_t c = decodeRune(s, i, len);
    if (c == static_cast<char32_t>(-1)) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (c == 0x2028 || c == 0x2029) {
      // Legal in JSON, but line terminators in older JavaScript string literals.
      appendUnicodeEscape(out, c);
    } else {
      out.append(s.data() + i, len);
    }
    i += len;
  }
  out += '"';
}

// `v` must be finite; Writer::number() filters out the rest.
void appendNumber(std::string& out, double v) {
  char buf[64];
  double magnitude = std::fabs(v);
  // Zero stays in fixed form. 1e-6 is written 0.000001, while 1e21 is written 1e+21.
  bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, v,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  (void)ec;  // 64 bytes hold every shortest form of a double
  std::string_view text(buf, static_cast<size_t>(end - buf));
  if (!exponent) {
    out += text;
    return;
  }
  // to_chars writes at least two exponent digits ("1e-07"); JSON needs one.
  size_t e = text.find('e');
  // Splits after the exponent's sign: 1.5e-07 gives "1.5e-" and "07", whose leading zero is then
  // dropped.
  out += text.substr(0, e + 2);
  std::string_view digits = text.substr(e + 2);
  while (digits.size() > 1 && digits.front() == '0')
    digits.remove_prefix(1);
  out += digits;
}

// For {"a":1,"b":2}, the first name sets the flag, 1 only clears afterKey_, and the second name
// finds the flag set and adds the comma. A top-level value has no flag and gets no comma.
void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasMember_.empty()) {
    if (hasMember_.back()) out_ += ',';
    hasMember_.back() = true;
  }
}

void Writer::beginObject() {
  beforeValue();
  out_ += '{';
  // Pushed after beforeValue(), which must still see the parent's flag on top.
  hasMember_.push_back(false);
}

void Writer::endObject() {
  hasMember_.pop_back();
  out_ += '}';
}

void Writer::beginArray() {
  beforeValue();
  out_ += '[';
  hasMember_.push_back(false);
}

void Writer::endArray() {
  hasMember_.pop_back();
  out_ += ']';
}

void Writer::key(std::string_view name) {
  beforeValue();
  appendString(out_, name);
  out_ += ':';
  afterKey_ = true;
}

void Writer::string(std::string_view s) {
  beforeValue();
  appendString(out_, s);
}

void Writer::integer(int64_t v) {
  beforeValue();
  // The longest value, -9223372036854775808, takes 20 characters.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out_.append(buf, end);
}

void Writer::number(double v) {
  beforeValue();
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  appendNumber(out_, v);
}

void Writer::boolean(bool v) {
  beforeValue();
  out_ += v ? "true" : "false";
}

void Writer::null() {
  beforeValue();
  out_ += "null";
}

void Writer::time(const Time& t) {
  beforeValue();
  out_ += '"';
  out_ += formatRFC3339(t);
  out_ += '"';
}

std::string Writer::take() {
  std::string s = std::move(out_);
  // A moved-from string has unspecified contents, so it is emptied explicitly.
  out_.clear();
  hasMember_.clear();
  afterKey_ = false;
  return s;
}

}  // namespace quarn::json
