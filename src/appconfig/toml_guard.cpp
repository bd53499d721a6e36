#include "appconfig/toml_guard.h"

#include <string>
#include <vector>

namespace quarn::appconfig {

namespace {

// Dots outside strings and comments are those of dotted keys and of the
// rare float or time value; counting them all over-estimates key depth,
// which is harmless at these limits.
class ShapeScanner {
 public:
  explicit ShapeScanner(std::string_view text) : s_(text) {}

  Status run() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        newLine();
      } else if (c == '#') {
        skipComment();
        continue;
      } else if ((c == '"' || c == '\'') && stringMayStart()) {
        if (Status st = skipString(c); !st) return st;
        continue;
      } else if (c == '[') {
        if (inHeader_ && open_.empty() && s_[i_ - 1] == '[') {
          // the second bracket of an array-of-tables header
        } else if (open_.empty() && atLineStart_) {
          inHeader_ = true;
          headerDots_ = 0;
        } else {
          open_.push_back(0);
        }
      } else if (c == '{') {
        open_.push_back(0);
      } else if (c == ']' || c == '}') {
        if (!open_.empty()) {
          openDots_ -= open_.back();
          open_.pop_back();
        } else {
          inHeader_ = false;
        }
      } else if (c == '.') {
        if (Status st = countDot(); !st) return st;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        // Never valid TOML here: keys and values outside strings are ASCII.
        return failAt(line_, "non-ASCII text outside a string or comment");
      }
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') atLineStart_ = false;
      ++i_;
    }
    return {};
  }

 private:
  static std::unexpected<Error> failAt(int line, std::string_view what) {
    return fail(Error::plain("toml: line " + std::to_string(line) + ": " + std::string(what)));
  }

  Status countDot() {
    if (inHeader_) {
      ++headerDots_;
    } else if (open_.empty()) {
      ++lineDots_;
    } else {
      ++open_.back();
      ++openDots_;
    }
    if (++totalDots_ > kMaxKeyDots) {
      return failAt(line_, "more than " + std::to_string(kMaxKeyDots) + " dotted key parts");
    }
    if (headerDots_ + lineDots_ + openDots_ > kMaxKeyDepth) {
      return failAt(line_, "keys nest more than " + std::to_string(kMaxKeyDepth) + " levels deep");
    }
    return {};
  }

  // In TOML a string only ever follows these. After anything else the
  // reader is still inside a bare value or key and takes the quote, and
  // what follows it, as more of that.
  bool stringMayStart() const {
    if (i_ == 0) return true;
    switch (s_[i_ - 1]) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case '=':
      case '[':
      case '{':
      case ',':
      case '.':
        return true;
      default:
        return false;
    }
  }

  void newLine() {
    ++line_;
    atLineStart_ = true;
    inHeader_ = false;
    if (open_.empty()) lineDots_ = 0;
  }

  void skipComment() {
    while (i_ < s_.size() && s_[i_] != '\n')
      ++i_;
  }

  // Leaves i_ after the closing delimiter, or at the line end that ends an
  // unclosed one-line string (the reader reports it).
  Status skipString(char quote) {
    atLineStart_ = false;
    const bool basic = quote == '"';
    const std::string delimiter(3, quote);
    const bool multiLine = s_.compare(i_, 3, delimiter) == 0;
    i_ += multiLine ? 3 : 1;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (basic && c == '\\') {
        if (multiLine) {
          if (Status st = skipMultiLineEscape(); !st) return st;
        } else {
          i_ += (i_ + 1 < s_.size() && s_[i_ + 1] != '\n') ? 2 : 1;
        }
        continue;
      }
      if (c == '\n') {
        if (!multiLine) return {};
        newLine();
        atLineStart_ = false;
      } else if (c == quote) {
        if (!multiLine) {
          ++i_;
          return {};
        }
        if (s_.compare(i_, 3, delimiter) == 0) {
          // Up to two more quotes belong to the content before the delimiter.
          size_t run = 3;
          while (run < 5 && i_ + run < s_.size() && s_[i_ + run] == quote)
            ++run;
          i_ += run;
          return {};
        }
      }
      ++i_;
    }
    return {};
  }

  // After a backslash in a multi-line basic string the reader skips blanks
  // and line ends and tests the character after them for white space.
  Status skipMultiLineEscape() {
    const int line = line_;
    size_t j = i_ + 1;
    while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t' || s_[j] == '\r' || s_[j] == '\n')) {
      if (s_[j] == '\n') {
        newLine();
        atLineStart_ = false;
      }
      ++j;
    }
    if (j < s_.size() && static_cast<unsigned char>(s_[j]) >= 0x80) {
      return failAt(line, "non-ASCII text after a backslash in a multi-line string");
    }
    // A plain escape such as \" takes the character after the backslash.
    i_ = j == i_ + 1 ? j + 1 : j;
    return {};
  }

  std::string_view s_;
  size_t i_ = 0;
  int line_ = 1;
  bool atLineStart_ = true;
  bool inHeader_ = false;
  int headerDots_ = 0;
  int lineDots_ = 0;
  int openDots_ = 0;
  int totalDots_ = 0;
  std::vector<int> open_;  // dots seen inside each open array or inline table
};

}  // namespace

Status checkTomlShape(std::string_view text) {
  return ShapeScanner(text).run();
}

}  // namespace quarn::appconfig
