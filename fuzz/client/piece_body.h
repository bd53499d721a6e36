// An answer body held in memory that hands out its bytes in pieces of one
// size, so that readers meet values split at every point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "sys/http.h"

namespace quarn::fuzz {

class PieceBody : public sys::HttpBody {
 public:
  PieceBody(std::string_view text, size_t piece) : text_(text), piece_(piece) {}

  Result<size_t> read(char* buf, size_t n) override {
    size_t k = std::min({n, piece_, text_.size() - at_});
    std::memcpy(buf, text_.data() + at_, k);
    at_ += k;
    return k;
  }
  Status close() override { return {}; }

 private:
  std::string_view text_;
  size_t piece_;
  size_t at_ = 0;
};

}  // namespace quarn::fuzz
