/*
 * Frames JSON values in one sliding buffer: start_ marks the current value, pos_ the next byte to
 * scan and end_ the end of what has arrived. next and nextLine place start_ with skipSpace, then
 * look for an end and call fill while there is none. fill drops the bytes before start_, shifts
 * the other positions to match and may reallocate, which is why earlier views go stale.
 */
#include "client/value_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quarn::client {

namespace {

constexpr size_t kChunk = 128 * 1024;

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
    // next moves start_ without looking for line ends, so both marks may lie behind it; with
    // start_ 100 and searched_ 80 the plain difference would wrap to a huge size.
    searched_ = searched_ > start_ ? searched_ - start_ : 0;
    lineEnd_ = lineEnd_ > start_ ? lineEnd_ - start_ : 0;
    start_ = 0;
  }
  // After the shift end_ counts from the current value, so values already handed out do not weigh
  // against the limit.
  if (end_ > maxValue_) return fail(quarn::Error::plain(tooLarge_));
  if (buf_.size() - end_ < kChunk) {
    buf_.resize(std::min(std::max(buf_.size() * 2, end_ + kChunk), maxValue_ + 2 * kChunk));
  }
  if (beforeRead_) beforeRead_();
  ++reads_;
  auto n = body_.read(buf_.data() + end_, buf_.size() - end_);
  if (!n) return fail(n.error());
  if (*n == 0) {
    ended_ = true;
    return false;
  }
  end_ += *n;
  return true;
}

Result<bool> ValueReader::skipSpace() {
  for (;;) {
    while (pos_ < end_ && isJsonSpace(buf_[pos_]))
      ++pos_;
    // Set before fill, so that skipped white space is dropped and does not count towards the
    // limit.
    start_ = pos_;
    if (pos_ < end_) return true;
    auto more = fill();
    if (!more) return fail(more.error());
    if (!*more) return false;
  }
}

// Its state is in members, so after a fill it goes on where it stopped, even inside a string or
// right after a backslash.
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
      } else if (c != '"' && c != '\\') {
        // Long texts are skipped to their next quote or backslash at once.
        const char* from = buf_.data() + pos_;
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', end_ - pos_));
        const char* stop = quote != nullptr ? quote : buf_.data() + end_;
        const auto* backslash = static_cast<const char*>(std::memchr(from, '\\', stop - from));
        if (backslash != nullptr) stop = backslash;
        // One short of stop, because the loop's ++pos_ follows.
        pos_ = static_cast<size_t>(stop - buf_.data()) - 1;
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
        // Only depth is counted, not the kind of bracket: [{}] goes 1, 2, 1, 0, and [} ends too,
        // for the decoder to judge.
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
  auto found = skipSpace();
  if (!found) return fail(found.error());
  if (!*found) return std::nullopt;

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
  // fill checks the limit only before a read, so a value that ended within the last chunk can
  // still be over it.
  if (pos_ - start_ > maxValue_) return fail(quarn::Error::plain(tooLarge_));
  return std::string_view(buf_.data() + start_, pos_ - start_);
}

Result<std::optional<std::string_view>> ValueReader::nextLine() {
  auto found = skipSpace();
  if (!found) return fail(found.error());
  if (!*found) return std::nullopt;
  while (lineEnd_ <= start_) {
    // The last line end that has arrived, looked for once per read: every
    // value that starts before it is there to the end of its line.
    size_t from = std::max(start_, searched_);
    // With three lines of 10 bytes and 4 bytes of a fourth, lineEnd_ becomes 30; values starting
    // at 0, 10 and 20 then need no further search.
    for (size_t i = end_; i > from; --i) {
      if (buf_[i - 1] == '\n') {
        lineEnd_ = i;
        break;
      }
    }
    searched_ = end_;
    if (lineEnd_ > start_) break;
    auto more = fill();
    if (!more) return fail(more.error());
    if (!*more) break;
  }
  return std::string_view(buf_.data() + start_, end_ - start_);
}

// n counts from the start of the view nextLine gave; pos_ follows, so the next skipSpace begins
// after the used bytes.
void ValueReader::take(size_t n) {
  start_ += n;
  pos_ = start_;
}

}  // namespace quarn::client
