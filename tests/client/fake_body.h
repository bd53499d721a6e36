// An answer body held in memory that hands out its bytes in pieces of a
// chosen size, so readers meet values split at every possible point.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "sys/http.h"

namespace quarn::client::testing {

class FakeBody : public sys::HttpBody {
 public:
  // After the text, reads return `failure` when one is given, else 0.
  explicit FakeBody(std::string text, size_t piece = 1 << 20,
                    std::optional<quarn::Error> failure = std::nullopt)
      : text_(std::move(text)), piece_(piece), failure_(std::move(failure)) {}

  Result<size_t> read(char* buf, size_t n) override {
    if (closed_) return 0;
    if (at_ == text_.size()) {
      if (failure_) return fail(*failure_);
      return 0;
    }
    size_t k = std::min({n, piece_, text_.size() - at_});
    std::memcpy(buf, text_.data() + at_, k);
    at_ += k;
    return k;
  }

  Status close() override {
    closed_ = true;
    return {};
  }

  size_t consumed() const { return at_; }
  bool closed() const { return closed_; }

 private:
  std::string text_;
  size_t piece_;
  std::optional<quarn::Error> failure_;
  size_t at_ = 0;
  bool closed_ = false;
};

// An answer that never ends: `start`, then `filler` again and again.
class EndlessBody : public sys::HttpBody {
 public:
  EndlessBody(std::string start, std::string filler)
      : start_(std::move(start)), filler_(std::move(filler)) {}

  Result<size_t> read(char* buf, size_t n) override {
    if (closed_) return 0;
    for (size_t i = 0; i < n; ++i, ++given_) {
      buf[i] = given_ < start_.size() ? start_[given_]
                                      : filler_[(given_ - start_.size()) % filler_.size()];
    }
    return n;
  }

  Status close() override {
    closed_ = true;
    return {};
  }

  size_t given() const { return given_; }

 private:
  std::string start_;
  std::string filler_;
  size_t given_ = 0;
  bool closed_ = false;
};

// What became of a body; it outlives the body itself.
struct BodyLog {
  int closes = 0;
  size_t readBeforeClose = 0;
};

class LoggedBody : public FakeBody {
 public:
  LoggedBody(std::string text, std::shared_ptr<BodyLog> log)
      : FakeBody(std::move(text), 5), log_(std::move(log)) {}
  Status close() override {
    if (log_->closes++ == 0) log_->readBeforeClose = consumed();
    return FakeBody::close();
  }

 private:
  std::shared_ptr<BodyLog> log_;
};

}  // namespace quarn::client::testing
