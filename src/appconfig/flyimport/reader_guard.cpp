/*
 * Walks the text once and fails at the first character the TOML reader could not handle at that
 * place. run covers bare text and comments and passes each opening quote to string, which moves
 * the shared cursor i_ beyond the string. Both count newlines in line_, which the error message
 * reports.
 */
#include "appconfig/flyimport/reader_guard.h"

#include <fmt/format.h>

#include <string>

#include "base/text.h"

namespace quarn::flyimport {

namespace {

bool unsafeForReader(char32_t c) {
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x2FFF) ||
         (c >= 0x3001 && c <= 0x3057) || (c >= 0xFB26 && c <= 0xFEFE);
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  Status run() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') ++line_;
      if (c == '#') {
        // Stops on the newline itself, so that the outer loop counts it.
        while (i_ < s_.size() && s_[i_] != '\n')
          ++i_;
        continue;
      }
      if (c == '"' || c == '\'') {
        if (Status st = string(c); !st) return st;
        continue;
      }
      size_t len = 1;
      char32_t cp = decodeRune(s_, i_, len);
      if (unsafeForReader(cp)) return refuse(i_, len);
      i_ += len;
    }
    return {};
  }

 private:
  Status refuse(size_t at, size_t len) const {
    // clang-format off
    return fail(Error::plain(fmt::format("toml: line {}: the character {} is not supported here; use it only inside string values", line_, quote(s_.substr(at, len)))));
    // clang-format on
  }

  // From the opening quote to past the closing one.
  Status string(char q) {
    const bool multi = s_.substr(i_, 3) == std::string(3, q);
    const bool basic = q == '"';
    i_ += multi ? 3 : 1;
    bool escaped = false;         // the last character was an escaping backslash
    bool afterBackslash = false;  // only white space since an escaping backslash
    while (i_ < s_.size()) {
      char c = s_[i_];
      // The newline is not consumed, so run still counts it.
      if (!multi && c == '\n') return {};  // unterminated: the reader reports it
      if (basic && c == '\\' && !escaped) {
        escaped = true;
        // Only a multi-line basic string can drop white space after a backslash, so in other
        // strings this stays false and nothing is refused.
        afterBackslash = multi;
        ++i_;
        continue;
      }
      if (c == q && !escaped && (!multi || s_.substr(i_, 3) == std::string(3, q))) {
        i_ += multi ? 3 : 1;
        // TOML allows one or two quotes right before the closing three. With five in a row the
        // first three match above and this loop takes the other two.
        while (multi && i_ < s_.size() && s_[i_] == q)
          ++i_;
        break;
      }
      if (c == '\n') ++line_;
      size_t len = 1;
      char32_t cp = decodeRune(s_, i_, len);
      if (afterBackslash && unsafeForReader(cp)) return refuse(i_, len);
      // White space keeps the state alive across lines; the first other character ends it.
      if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n')) afterBackslash = false;
      escaped = false;
      i_ += len;
    }
    return {};
  }

  std::string_view s_;
  size_t i_ = 0;
  int line_ = 1;
};

}  // namespace

Status checkReaderCharacters(std::string_view text) {
  return Scanner(text).run();
}

}  // namespace quarn::flyimport
