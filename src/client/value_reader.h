// Splits a byte stream into JSON values as the bytes arrive, holding no more
// than the value being read and one chunk, so an endless stream of small
// values runs in constant memory, and an endless value stops at a limit.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/http.h"

namespace quarn::client {

class ValueReader {
 public:
  // A value of more than `maxValue` bytes is the error `tooLarge`.
  ValueReader(sys::HttpBody& body, size_t maxValue, std::string tooLarge)
      : body_(body), maxValue_(maxValue), tooLarge_(std::move(tooLarge)) {}

  // The text of the next value, valid until the next call; nothing when only
  // white space is left before the end. A stream that ends inside a value
  // gives "unexpected EOF". The value's inside is not checked here; the
  // decoder does that.
  Result<std::optional<std::string_view>> next();

  // For a feed of one value per line, decoded where it lies: the bytes from
  // the start of the next value to the end of what has arrived, once they
  // hold a line end or the stream has ended; nothing when only white space
  // is left. Valid until the next call. take() then says how many of them
  // the decoder used, or next() frames the same value in the usual way.
  Result<std::optional<std::string_view>> nextLine();
  void take(size_t n);

  // Called before every read of the body, which may wait for the network.
  void beforeEachRead(std::function<void()> hook) { beforeRead_ = std::move(hook); }
  // Reads of the body so far.
  size_t reads() const { return reads_; }

  // Bytes of memory the reader holds for its buffer.
  size_t bufferSize() const { return buf_.size(); }

 private:
  // Reads one more chunk; false at the end of the body.
  Result<bool> fill();
  // Skips white space up to the next value, reading as needed; false at the
  // end of the body.
  Result<bool> skipSpace();
  // Scans from pos_ for the end of the value that starts at start_; true
  // when it was found.
  bool scan();

  sys::HttpBody& body_;
  size_t maxValue_;
  std::string tooLarge_;
  std::function<void()> beforeRead_;
  size_t reads_ = 0;
  std::vector<char> buf_;
  size_t end_ = 0;       // bytes of buf_ in use
  size_t start_ = 0;     // first byte of the current value
  size_t pos_ = 0;       // next byte to scan
  size_t searched_ = 0;  // bytes before this were looked at for line ends
  size_t lineEnd_ = 0;   // just after the last line end found
  bool ended_ = false;
  // Scanner state of the value being read.
  bool scalar_ = false;
  int depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
};

}  // namespace quarn::client
