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
      } else if (c == '"' || c == '\'') {
        skipString(c);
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
      }
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') atLineStart_ = false;
      ++i_;
    }
    return {};
  }

 private:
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
      return fail(Error::plain("toml: line " + std::to_string(line_) + ": more than " +
                               std::to_string(kMaxKeyDots) + " dotted key parts"));
    }
    if (headerDots_ + lineDots_ + openDots_ > kMaxKeyDepth) {
      return fail(Error::plain("toml: line " + std::to_string(line_) + ": keys nest more than " +
                               std::to_string(kMaxKeyDepth) + " levels deep"));
    }
    return {};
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

  // Leaves i_ after the closing delimiter, or at the end of the line for an
  // unclosed one-line string (the reader reports it).
  void skipString(char quote) {
    atLineStart_ = false;
    const bool basic = quote == '"';
    const bool multiLine = s_.compare(i_, 3, std::string(3, quote)) == 0;
    i_ += multiLine ? 3 : 1;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (basic && c == '\\') {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '\n') newLine();
        i_ += 2;
        continue;
      }
      if (c == '\n') {
        if (!multiLine) return;
        newLine();
        atLineStart_ = false;
      } else if (c == quote) {
        if (!multiLine) {
          ++i_;
          return;
        }
        if (s_.compare(i_, 3, std::string(3, quote)) == 0) {
          // Up to two more quotes belong to the content before the delimiter.
          size_t run = 3;
          while (run < 5 && i_ + run < s_.size() && s_[i_ + run] == quote)
            ++run;
          i_ += run;
          return;
        }
      }
      ++i_;
    }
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
