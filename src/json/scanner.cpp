/*
 * Reads JSON text value by value through the cursor p_, which moves towards end_, without building
 * a document. A reader that succeeds leaves p_ just behind its value. One that fails returns false
 * with p_ possibly inside the value and the output possibly half filled, so reading cannot simply
 * go on from there. Strings that are read and strings that are skipped share string(), and all
 * numbers go through numberToken, so skipped values meet the same grammar as wanted ones.
 */
#include "json/scanner.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/text.h"

namespace quarn::json {

namespace {

// Deeper values are left to the document parser, which needs no stack.
constexpr int kMaxDepth = 512;

// Bytes that stand for themselves inside a string: printable ASCII but the
// quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  // 0x7F counts as plain too, since JSON bars only the control bytes below 0x20 from strings.
  for (int c = 0x20; c < 0x80; ++c)
    plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

bool isPlain(char c) {
  // Without the cast, a byte from 0x80 up could be a negative char and index before the table.
  return kPlain[static_cast<unsigned char>(c)];
}

// Skips the bytes that stand for themselves, sixteen at a time while none
// of the sixteen is a quote, a backslash, a control byte or above ASCII.
const char* skipPlain(const char* p, const char* end) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  auto splat = [](unsigned char c) { return Bytes{} + c; };
  // Counting trailing zero bits finds the first byte in memory only on little-endian machines;
  // others use the byte loop alone.
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 16) {
      Bytes v;
      std::memcpy(&v, p, 16);
      // Each comparison sets a matching byte to all ones and the others to zero. If the first stop
      // is byte 3, low has 24 trailing zero bits, and 24 / 8 gives 3 again.
      auto stop = (v == splat('"')) | (v == splat('\\')) | (v < splat(0x20)) | (v >= splat(0x80));
      uint64_t low, high;
      std::memcpy(&low, &stop, 8);
      std::memcpy(&high, reinterpret_cast<const char*>(&stop) + 8, 8);
      if (low != 0) return p + std::countr_zero(low) / 8;
      if (high != 0) return p + 8 + std::countr_zero(high) / 8;
      p += 16;
    }
  }
  // Finishes the last bytes, fewer than sixteen, which a full load would read past the end of the
  // text.
  while (p < end && isPlain(*p))
    ++p;
  return p;
}

// Appends without a call into the library for the common case of a text
// that has room already.
void append(std::string& out, const char* from, size_t n) {
  size_t size = out.size();
  // The old characters are kept and the new ones written behind them, without first filling the
  // space with zeros. `from` must not point into `out`, whose buffer may move as it grows.
  out.resize_and_overwrite(size + n, [&](char* at, size_t) {
    std::memcpy(at + size, from, n);
    return size + n;
  });
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A finite double, as the document parser demands of every number.
bool finiteDouble(std::string_view token, double& out) {
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
  // The token must be used up to its last character and stay in range, so 1e999 is refused.
  return ec == std::errc() && end == token.data() + token.size() && std::isfinite(out);
}

}  // namespace

bool Scanner::readString(std::string& out) {
  if (!consume('"')) return false;
  // Cleared only after the opening quote is found, so a value of another kind leaves `out`
  // untouched.
  out.clear();
  return string(&out);
}

bool Scanner::readPlainString(std::string_view& out) {
  if (!consume('"')) return false;
  const char* start = p_;
  p_ = skipPlain(p_, end_);
  // Stops at an escape or a byte above ASCII as well, since the result is a view of the text
  // itself and cannot hold decoded characters. The view lasts only as long as the scanned text.
  if (p_ == end_ || *p_ != '"') return false;
  out = std::string_view(start, static_cast<size_t>(p_ - start));
  ++p_;
  return true;
}

bool Scanner::string(std::string* out) {
  // `run` marks the start of the bytes not yet copied. For ab\ncd the loop appends "ab" at the
  // backslash, then the line feed, sets run to the c, and appends "cd" at the closing quote.
  const char* run = p_;
  for (;;) {
    p_ = skipPlain(p_, end_);
    if (p_ == end_) return false;
    auto c = static_cast<unsigned char>(*p_);
    if (c >= 0x80) {
      if (!utf8Sequence()) return false;
      // The checked sequence stays part of the run and is copied with it later.
      continue;
    }
    if (out != nullptr) append(*out, run, static_cast<size_t>(p_ - run));
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c != '\\' || end_ - p_ < 2) return false;  // a control byte, or the text ends
    char e = p_[1];
    p_ += 2;
    char plain = 0;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        plain = e;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        // Reads four hex digits and moves p_ only if all are good; -1 cannot be mistaken for a
        // code unit.
        auto unit = [this]() -> int {
          if (end_ - p_ < 4) return -1;
          int v = 0;
          for (int i = 0; i < 4; ++i) {
            int h = hexValue(p_[i]);
            if (h < 0) return -1;
            v = v * 16 + h;
          }
          p_ += 4;
          return v;
        };
        int cp = unit();
        // A low surrogate may only follow a high one, so one standing first is refused.
        if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          int low = unit();
          // The lower bound also catches the -1 of a malformed second escape.
          if (low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out != nullptr) appendUtf8(*out, static_cast<char32_t>(cp));
        run = p_;
        // Goes on with the outer loop, past the push_back below, which is for one-character
        // escapes.
        continue;
      }
      default:
        return false;
    }
    if (out != nullptr) out->push_back(plain);
    run = p_;
  }
}

// The well-formed sequences of the Unicode standard (no overlong forms, no
// surrogates, nothing above U+10FFFF), as the document parser accepts them.
bool Scanner::utf8Sequence() {
  auto lead = static_cast<unsigned char>(*p_);
  ptrdiff_t len = 0;
  // The range allowed for the second byte, narrowed for four of the leads. ED A0 80, for example,
  // would be the surrogate U+D800, so after ED the second byte may reach only 9F.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead == 0xE0) {
    len = 3;
    low = 0xA0;
  } else if (lead == 0xED) {
    len = 3;
    high = 0x9F;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    len = 3;
  } else if (lead == 0xF0) {
    len = 4;
    low = 0x90;
  } else if (lead == 0xF4) {
    len = 4;
    high = 0x8F;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    len = 4;
  } else {
    return false;
  }
  // Must come before p_[1] and the later bytes are looked at, as the text may end inside a
  // sequence.
  if (end_ - p_ < len) return false;
  auto second = static_cast<unsigned char>(p_[1]);
  if (second < low || second > high) return false;
  for (ptrdiff_t i = 2; i < len; ++i) {
    if ((static_cast<unsigned char>(p_[i]) & 0xC0) != 0x80) return false;
  }
  p_ += len;
  return true;
}

bool Scanner::numberToken(std::string_view& token, bool& integer) {
  skipSpace();
  const char* start = p_;
  integer = true;
  if (p_ < end_ && *p_ == '-') ++p_;
  if (p_ == end_) return false;
  // Nothing may follow a leading zero but a fraction or exponent. From 012 the token is just "0",
  // and the 1 left over makes the caller fail when it expects a comma or a closer.
  if (*p_ == '0') {
    ++p_;
  } else if (*p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && isDigit(*p_))
      ++p_;
  } else {
    return false;
  }
  auto digits = [this] {
    const char* from = p_;
    while (p_ < end_ && isDigit(*p_))
      ++p_;
    return p_ > from;
  };
  if (p_ < end_ && *p_ == '.') {
    integer = false;
    ++p_;
    if (!digits()) return false;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    integer = false;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!digits()) return false;
  }
  token = std::string_view(start, static_cast<size_t>(p_ - start));
  return true;
}

bool Scanner::readInt64(int64_t& out) {
  std::string_view token;
  bool integer = false;
  // Numbers such as 1.0 and 1e2 are refused although their values are whole, as the reader of
  // documents refuses them too.
  if (!numberToken(token, integer) || !integer) return false;
  bool negative = token[0] == '-';
  uint64_t magnitude = 0;
  for (size_t i = negative ? 1 : 0; i < token.size(); ++i) {
    // Overflow is checked at both steps, since a long run of digits can exceed even 64 unsigned
    // bits.
    if (__builtin_mul_overflow(magnitude, 10, &magnitude) ||
        __builtin_add_overflow(magnitude, static_cast<uint64_t>(token[i] - '0'), &magnitude)) {
      return false;
    }
  }
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    if (magnitude > kMax + 1) return false;
    // The smallest value has the magnitude 2^63, which does not fit int64_t and so cannot be made
    // by negating.
    out = magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min()
                                : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > kMax) return false;
    out = static_cast<int64_t>(magnitude);
  }
  return true;
}

bool Scanner::readDouble(double& out) {
  std::string_view token;
  bool integer = false;
  if (!numberToken(token, integer)) return false;
  if (integer) {
    // An integer that fits 64 bits is converted from the integer, as the
    // document parser does (so -0 reads as 0); a larger one as text.
    bool negative = token[0] == '-';
    uint64_t magnitude = 0;
    bool fits = true;
    for (size_t i = negative ? 1 : 0; i < token.size() && fits; ++i) {
      fits = !__builtin_mul_overflow(magnitude, 10, &magnitude) &&
             !__builtin_add_overflow(magnitude, static_cast<uint64_t>(token[i] - '0'), &magnitude);
    }
    constexpr auto kMin = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
    if (fits && !negative) {
      out = static_cast<double>(magnitude);
      return true;
    }
    // Negative integers below -2^63 fall through to the conversion from text, as do those whose
    // digits overflow 64 bits.
    if (fits && magnitude <= kMin) {
      out = magnitude == kMin ? static_cast<double>(std::numeric_limits<int64_t>::min())
                              : static_cast<double>(-static_cast<int64_t>(magnitude));
      return true;
    }
  }
  return finiteDouble(token, out);
}

bool Scanner::literal(std::string_view word) {
  skipSpace();
  // The length is compared first so that the view stays within the text. What follows the word is
  // not looked at: in nullx the x is left for the caller's next step to refuse.
  if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
    return false;
  }
  p_ += word.size();
  return true;
}

bool Scanner::readBool(bool& out) {
  char c = peek();
  if (c == 't' && literal("true")) {
    out = true;
    return true;
  }
  if (c == 'f' && literal("false")) {
    out = false;
    return true;
  }
  return false;
}

bool Scanner::readNull() {
  return literal("null");
}

bool Scanner::skipValue() {
  return skip(0);
}

bool Scanner::skip(int depth) {
  // Bounds the recursion: the outermost value has depth 0, and each object or array adds one for
  // its contents.
  if (depth > kMaxDepth) return false;
  switch (peek()) {
    case '"':
      // Relies on peek having left p_ on the character it returned; string() starts behind the
      // quote.
      ++p_;
      return string(nullptr);
    case '{':
      ++p_;
      if (consume('}')) return true;
      for (;;) {
        if (!consume('"') || !string(nullptr) || !consume(':') || !skip(depth + 1)) return false;
        if (!consume(',')) return consume('}');
      }
    case '[':
      ++p_;
      if (consume(']')) return true;
      for (;;) {
        // After a comma a value must follow, so [1,] fails here: the bracket is no start of a
        // value and numberToken refuses it.
        if (!skip(depth + 1)) return false;
        if (!consume(',')) return consume(']');
      }
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    default: {
      std::string_view token;
      bool integer = false;
      if (!numberToken(token, integer)) return false;
      // Only a fraction, an exponent or a very long integer can overflow.
      double unused = 0;
      // An integer of at most 20 characters stays below 10^20, far inside the range of a double,
      // so it needs no conversion.
      return (integer && token.size() <= 20) || finiteDouble(token, unused);
    }
  }
}

}  // namespace quarn::json
