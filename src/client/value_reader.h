// Splits a byte stream into JSON values as the bytes arrive, holding no more
// than the value being read and one chunk, so an endless stream of small
// values runs in constant memory.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/http.h"

namespace quarn::client {

class ValueReader {
 public:
  explicit ValueReader(sys::HttpBody& body) : body_(body) {}

  // The text of the next value, valid until the next call; nothing when only
  // white space is left before the end. A stream that ends inside a value
  // gives "unexpected EOF". The value's inside is not checked here; the
  // decoder does that.
  Result<std::optional<std::string_view>> next();

  // Bytes of memory the reader holds for its buffer.
  size_t bufferSize() const { return buf_.size(); }

 private:
  // Reads one more chunk; false at the end of the body.
  Result<bool> fill();
  // Scans from pos_ for the end of the value that starts at start_; true
  // when it was found.
  bool scan();

  sys::HttpBody& body_;
  std::vector<char> buf_;
  size_t end_ = 0;    // bytes of buf_ in use
  size_t start_ = 0;  // first byte of the current value
  size_t pos_ = 0;    // next byte to scan
  bool ended_ = false;
  // Scanner state of the value being read.
  bool scalar_ = false;
  int depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
};

}  // namespace quarn::client
