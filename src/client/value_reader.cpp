#include "client/value_reader.h"

#include <algorithm>
#include <cstring>

namespace quarn::client {

namespace {

constexpr size_t kChunk = 64 * 1024;

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsScalar(char c) {
  return c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

// A number, true, false or null runs up to the next delimiter.
bool endsScalar(char c) {
  return isJsonSpace(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '"';
}

}  // namespace

Result<bool> ValueReader::fill() {
  if (ended_) return false;
  // Bytes before start_ belong to values already handed out.
  if (start_ > 0) {
    std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
    end_ -= start_;
    pos_ -= start_;
    start_ = 0;
  }
  if (buf_.size() - end_ < kChunk) buf_.resize(std::max(buf_.size() * 2, end_ + kChunk));
  auto n = body_.read(buf_.data() + end_, buf_.size() - end_);
  if (!n) return fail(n.error());
  if (*n == 0) {
    ended_ = true;
    return false;
  }
  end_ += *n;
  return true;
}

bool ValueReader::scan() {
  for (; pos_ < end_; ++pos_) {
    char c = buf_[pos_];
    if (scalar_) {
      if (endsScalar(c)) return true;
      continue;
    }
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
        if (depth_ == 0) {
          ++pos_;
          return true;
        }
      }
      continue;
    }
    switch (c) {
      case '"':
        inString_ = true;
        break;
      case '{':
      case '[':
        ++depth_;
        break;
      case '}':
      case ']':
        if (--depth_ == 0) {
          ++pos_;
          return true;
        }
        break;
      default:
        break;
    }
  }
  return false;
}

Result<std::optional<std::string_view>> ValueReader::next() {
  start_ = pos_;
  for (;;) {
    while (pos_ < end_ && isJsonSpace(buf_[pos_]))
      ++pos_;
    start_ = pos_;
    if (pos_ < end_) break;
    auto more = fill();
    if (!more) return fail(more.error());
    if (!*more) return std::nullopt;
  }

  char first = buf_[start_];
  if (first != '{' && first != '[' && first != '"' && !startsScalar(first)) {
    // No value starts so; the decoder names the byte.
    pos_ = start_ + 1;
    return std::string_view(buf_.data() + start_, 1);
  }
  scalar_ = startsScalar(first);
  depth_ = 0;
  inString_ = false;
  escaped_ = false;

  while (!scan()) {
    auto more = fill();
    if (!more) return fail(more.error());
    if (!*more) {
      if (scalar_) break;  // a number, true, false or null may end with the stream
      return fail(quarn::Error::plain("unexpected EOF"));
    }
  }
  return std::string_view(buf_.data() + start_, pos_ - start_);
}

}  // namespace quarn::client
