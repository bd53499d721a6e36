// Reading JSON text token by token, straight into the caller's values, for
// decoders that make one pass and build no document. Every read takes a whole
// well-formed token or says that it cannot; the scanner is at least as strict
// as the document parser (json/reader.h), so whatever it refuses the caller
// hands to that parser, which then has the last word and the error text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::json {

class Scanner {
 public:
  explicit Scanner(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Bytes taken so far.
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }

  // The next byte after white space, without taking it; '\0' at the end.
  char peek() {
    skipSpace();
    return p_ < end_ ? *p_ : '\0';
  }
  // Takes `c` when it is the next byte after white space.
  bool consume(char c) {
    // Answers are mostly compact, so the byte is tried before white space.
    if (p_ == end_ || *p_ != c) {
      skipSpace();
      if (p_ == end_ || *p_ != c) return false;
    }
    ++p_;
    return true;
  }
  // Only white space is left.
  bool atEnd() {
    skipSpace();
    return p_ == end_;
  }

  // Takes `name` in quotes, byte for byte, when it is next.
  bool consumeName(std::string_view name) {
    skipSpace();
    size_t n = name.size();
    if (static_cast<size_t>(end_ - p_) < n + 2 || p_[0] != '"' || p_[n + 1] != '"' ||
        name.compare(0, n, p_ + 1, n) != 0) {
      return false;
    }
    p_ += n + 2;
    return true;
  }
  // A string, unescaped into `out` (whose capacity is kept).
  bool readString(std::string& out);
  // A string with no escapes and only ASCII bytes, as it stands in the text:
  // the form of member names and times. Anything else is refused.
  bool readPlainString(std::string_view& out);
  // An integer that fits 64 bits; a number with a fraction or an exponent is
  // refused.
  bool readInt64(int64_t& out);
  // Any number, converted as the document parser converts it.
  bool readDouble(double& out);
  bool readBool(bool& out);
  bool readNull();
  // Takes one value of any kind, checking it as thoroughly as reading it.
  bool skipValue();

 private:
  // White space is rare between tokens, so most bytes are let go at the
  // first comparison.
  static bool isSpace(char c) {
    return static_cast<unsigned char>(c) <= ' ' &&
           (c == ' ' || c == '\n' || c == '\r' || c == '\t');
  }
  void skipSpace() {
    while (p_ < end_ && isSpace(*p_))
      ++p_;
  }
  // Reads a string after its opening quote; `out` may be nullptr.
  bool string(std::string* out);
  // Takes one well-formed multi-byte UTF-8 sequence.
  bool utf8Sequence();
  // The text of a number and whether it is an integer.
  bool numberToken(std::string_view& token, bool& integer);
  bool literal(std::string_view word);
  bool skip(int depth);

  const char* begin_;
  const char* p_;
  const char* end_;
};

}  // namespace quarn::json
