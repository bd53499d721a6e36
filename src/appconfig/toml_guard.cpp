#include "appconfig/toml_guard.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"

namespace quarn::appconfig {

namespace {

bool isAscii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
  return c == '\n' || c == '\r';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isQuote(char c) {
  return c == '"' || c == '\'';
}

bool isBareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '-';
}

// What ends a number, boolean, date or time for the reader.
bool endsBareValue(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case ',':
    case ']':
    case '}':
    case '#':
      return true;
    default:
      return false;
  }
}

bool isDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  return isDigit(s[0]) && isDigit(s[1]) && isDigit(s[2]) && isDigit(s[3]) && isDigit(s[5]) &&
         isDigit(s[6]) && isDigit(s[8]) && isDigit(s[9]);
}

// What the reader may take for a date and join to a time after one space
// (1979-05-27 07:32:00): ten characters besides underscores, a digit first,
// dashes fifth and eighth.
bool mayBeDate(std::string_view s) {
  std::string chars;
  for (char c : s) {
    if (c == '_') continue;
    if (chars.size() == 10) return false;
    chars += c;
  }
  return chars.size() == 10 && isDigit(chars[0]) && chars[4] == '-' && chars[7] == '-';
}

// The reader's test for non-ASCII white space runs, for these code points,
// into a case its table has no answer for.
bool readerCannotClassify(char32_t c) {
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) ||
         (c >= 0xFB26 && c <= 0xFEFE);
}

// The non-ASCII code points that the reader's test takes for blanks.
bool readerTakesForBlank(char32_t c) {
  return c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
         c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// Follows the grammar closely enough to know, at every byte, whether it is
// inside a string or comment, a key or a value. Where the text breaks the
// grammar the reader stops with an error; the scanner keeps going, but sees
// no string or comment up to the end of that line, in case the two disagree.
class ShapeScanner {
 public:
  explicit ShapeScanner(std::string_view text) : s_(text) {}

  Status run() {
    while (i_ < s_.size()) {
      // Never valid TOML here: keys and values outside strings are ASCII.
      if (!isAscii(s_[i_])) return failAt(i_, "non-ASCII text outside a string or comment");
      if (Status st = step(s_[i_]); !st) return st;
    }
    return {};
  }

 private:
  enum class Expect { LineStart, HeaderKey, Key, AfterKey, Value, AfterValue, Lost };

  // An open array or inline table, with the dots of the key read in it.
  struct Open {
    bool table = false;
    int dots = 0;
  };

  std::unexpected<Error> failAt(size_t pos, std::string_view what) const {
    const auto line = 1 + std::count(s_.begin(), s_.begin() + static_cast<ptrdiff_t>(pos), '\n');
    return fail(Error::plain("toml: line " + std::to_string(line) + ": " + std::string(what)));
  }

  Status step(char c) {
    switch (expect_) {
      case Expect::LineStart:
        lineStart(c);
        return {};
      case Expect::HeaderKey:
        return headerKey(c);
      case Expect::Key:
        return key(c);
      case Expect::AfterKey:
        return afterKey(c);
      case Expect::Value:
        return value(c);
      case Expect::AfterValue:
        afterValue(c);
        return {};
      case Expect::Lost:
        lost(c);
        return {};
    }
    return {};
  }

  void lineStart(char c) {
    if (isBlank(c) || isLineEnd(c)) {
      ++i_;
    } else if (c == '#') {
      skipComment();
    } else if (c == '[') {
      ++i_;
      arrayHeader_ = i_ < s_.size() && s_[i_] == '[';
      if (arrayHeader_) ++i_;
      inHeader_ = true;
      headerDots_ = 0;
      lineDots_ = 0;
      expect_ = Expect::HeaderKey;
    } else if (isBareKeyChar(c) || isQuote(c)) {
      lineDots_ = 0;
      expect_ = Expect::Key;
    } else {
      expect_ = Expect::Lost;
    }
  }

  // The reader reads whatever follows the brackets of a header, other than
  // blanks and a closing bracket, as a key, and is not ready for anything
  // else there.
  Status headerKey(char c) {
    if (isBlank(c)) {
      ++i_;
    } else if (isBareKeyChar(c) || isQuote(c)) {
      expect_ = Expect::Key;
    } else if (c == ']') {
      expect_ = Expect::Lost;
    } else {
      return failAt(i_, "expected a key in a table header");
    }
    return {};
  }

  // One part of a dotted key, in a header, at a line start or in an inline table.
  Status key(char c) {
    if (isBlank(c)) {
      ++i_;
    } else if (isBareKeyChar(c)) {
      while (i_ < s_.size() && isBareKeyChar(s_[i_]))
        ++i_;
      expect_ = Expect::AfterKey;
    } else if (isQuote(c)) {
      return skipString(Expect::AfterKey);
    } else if (c == '}' && !open_.empty()) {
      close();
    } else {
      expect_ = Expect::Lost;
    }
    return {};
  }

  Status afterKey(char c) {
    if (isBlank(c)) {
      ++i_;
    } else if (c == '.') {
      return countDot();
    } else if (c == '=' && !inHeader_) {
      ++i_;
      expect_ = Expect::Value;
    } else if (c == ']' && inHeader_) {
      ++i_;
      if (arrayHeader_ && (i_ == s_.size() || s_[i_] != ']')) {
        expect_ = Expect::Lost;
        return {};
      }
      if (arrayHeader_) ++i_;
      inHeader_ = false;
      expect_ = Expect::AfterValue;
    } else {
      expect_ = Expect::Lost;
    }
    return {};
  }

  bool inArray() const { return !open_.empty() && !open_.back().table; }

  Status value(char c) {
    if (isBlank(c) || (inArray() && (isLineEnd(c) || c == ','))) {
      ++i_;
    } else if (inArray() && c == '#') {
      skipComment();
    } else if (inArray() && c == ']') {
      close();
    } else if (inArray() && c == '}') {
      // The reader takes it for the start of a value, which it cannot be.
      return failAt(i_, "expected a value or ']' in an array, saw '}'");
    } else if (isQuote(c)) {
      return skipString(Expect::AfterValue);
    } else if (c == '[' || c == '{') {
      ++i_;
      open_.push_back({.table = c == '{'});
      expect_ = c == '{' ? Expect::Key : Expect::Value;
    } else if (endsBareValue(c)) {
      expect_ = Expect::Lost;
    } else {
      return skipBareValue();
    }
    return {};
  }

  void afterValue(char c) {
    if (isBlank(c)) {
      ++i_;
    } else if (open_.empty()) {
      if (c == '#') {
        skipComment();
      } else if (isLineEnd(c)) {
        ++i_;
        expect_ = Expect::LineStart;
      } else {
        expect_ = Expect::Lost;
      }
    } else if (inArray()) {
      if (c == '#') {
        skipComment();
      } else if (isLineEnd(c)) {
        ++i_;
      } else if (c == ',') {
        ++i_;
        expect_ = Expect::Value;
      } else if (c == ']') {
        close();
      } else {
        expect_ = Expect::Lost;
      }
    } else if (c == ',') {
      ++i_;
      openDots_ -= open_.back().dots;
      open_.back().dots = 0;
      expect_ = Expect::Key;
    } else if (c == '}') {
      close();
    } else {
      expect_ = Expect::Lost;
    }
  }

  void lost(char c) {
    ++i_;
    if (c != '\n') return;
    open_.clear();
    openDots_ = 0;
    inHeader_ = false;
    expect_ = Expect::LineStart;
  }

  void close() {
    ++i_;
    openDots_ -= open_.back().dots;
    open_.pop_back();
    expect_ = Expect::AfterValue;
  }

  Status countDot() {
    if (inHeader_) {
      ++headerDots_;
    } else if (open_.empty()) {
      ++lineDots_;
    } else {
      ++open_.back().dots;
      ++openDots_;
    }
    if (++totalDots_ > kMaxKeyDots) {
      return failAt(i_, "more than " + std::to_string(kMaxKeyDots) + " dotted key parts");
    }
    if (headerDots_ + lineDots_ + openDots_ > kMaxKeyDepth) {
      return failAt(i_, "keys nest more than " + std::to_string(kMaxKeyDepth) + " levels deep");
    }
    ++i_;
    expect_ = Expect::Key;
    return {};
  }

  void skipComment() {
    while (i_ < s_.size() && s_[i_] != '\n')
      ++i_;
  }

  // The reader tests every character of a bare value for white space, and
  // takes a quote in one as more of the value.
  Status skipBareValue() {
    const size_t start = i_;
    for (;;) {
      while (i_ < s_.size() && !endsBareValue(s_[i_])) {
        if (!isAscii(s_[i_])) return failAt(i_, "non-ASCII text outside a string or comment");
        ++i_;
      }
      if (!(mayBeDate(s_.substr(start, i_ - start)) && i_ + 1 < s_.size() && s_[i_] == ' ' &&
            isDigit(s_[i_ + 1]))) {
        break;
      }
      // The reader is not ready for the time to end after its first digit.
      if (i_ + 2 < s_.size() && endsBareValue(s_[i_ + 2])) {
        return failAt(i_, "expected a time after the date");
      }
      ++i_;
    }
    // The reader takes a T after a date for the start of a time, which it
    // is not ready to find without a digit.
    const std::string_view value = s_.substr(start, i_ - start);
    if (value.size() > 10 && isDate(value.substr(0, 10)) &&
        (value[10] == 'T' || value[10] == 't') && !(value.size() > 11 && isDigit(value[11]))) {
      return failAt(start, "expected a time after the date");
    }
    expect_ = Expect::AfterValue;
    return {};
  }

  // Leaves i_ after the closing delimiter. An unclosed one-line string ends
  // at the line end, where the reader reports it.
  Status skipString(Expect next) {
    const char quote = s_[i_];
    const bool basic = quote == '"';
    const std::string delimiter(3, quote);
    const bool multiLine = s_.compare(i_, 3, delimiter) == 0;
    i_ += multiLine ? 3 : 1;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (basic && c == '\\') {
        if (!multiLine) {
          i_ += (i_ + 1 < s_.size() && s_[i_ + 1] != '\n') ? 2 : 1;
        } else if (Status st = skipMultiLineEscape(); !st) {
          return st;
        }
        continue;
      }
      if (c == '\n' && !multiLine) {
        expect_ = Expect::Lost;
        return {};
      }
      if (c == quote && !multiLine) {
        ++i_;
        expect_ = next;
        return {};
      }
      if (c == quote && s_.compare(i_, 3, delimiter) == 0) {
        // Up to two more quotes belong to the content before the delimiter.
        size_t run = 3;
        while (run < 5 && i_ + run < s_.size() && s_[i_ + run] == quote)
          ++run;
        i_ += run;
        expect_ = next;
        return {};
      }
      ++i_;
    }
    return {};
  }

  // After a backslash in a multi-line basic string the reader tests the
  // next character for white space; after a line-ending backslash it tests
  // every character it skips and the first one it keeps.
  Status skipMultiLineEscape() {
    const size_t backslash = i_;
    size_t j = i_ + 1;
    while (j < s_.size()) {
      const char c = s_[j];
      if (isBlank(c) || isLineEnd(c)) {
        ++j;
        continue;
      }
      if (isAscii(c)) break;
      size_t len = 1;
      const char32_t cp = decodeRune(s_, j, len);
      if (readerCannotClassify(cp)) {
        return failAt(backslash, "non-ASCII text after a backslash in a multi-line string");
      }
      if (!readerTakesForBlank(cp)) break;
      j += len;
    }
    // A plain escape such as \" takes the character after the backslash.
    i_ = j == backslash + 1 ? std::min(j + 1, s_.size()) : j;
    return {};
  }

  std::string_view s_;
  size_t i_ = 0;
  Expect expect_ = Expect::LineStart;
  bool inHeader_ = false;
  bool arrayHeader_ = false;
  int headerDots_ = 0;
  int lineDots_ = 0;
  int openDots_ = 0;
  int totalDots_ = 0;
  std::vector<Open> open_;
};

}  // namespace

Status checkTomlShape(std::string_view text) {
  return ShapeScanner(text).run();
}

}  // namespace quarn::appconfig
