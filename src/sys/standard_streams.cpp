#include "sys/standard_streams.h"

#include "sys/stdin_reader.h"

namespace quarn::sys {

namespace {

// What was printed before a prompt or an error must be seen first when
// both streams go to one terminal.
class StandardInput final : public Input {
 public:
  Result<std::string> readLine(Context& ctx) override {
    standardOutput().flush();
    return readStandardInput(ctx, true);
  }
  Result<std::string> readAll(Context& ctx) override {
    standardOutput().flush();
    return readStandardInput(ctx, false);
  }
};

class StandardOutput final : public Output {
 public:
  StandardOutput(int stream, bool buffered) : stream_(stream), buffered_(buffered) {}
  // A program that returns from main still shows everything it wrote.
  ~StandardOutput() override { flush(); }

  void write(std::string_view text) override {
    if (!buffered_) {
      standardOutput().flush();
      return put(text);
    }
    if (buffer_.size() + text.size() > kBufferSize) {
      flush();
      // What fills the buffer alone goes out without a copy.
      if (text.size() >= kBufferSize) return put(text);
    }
    buffer_ += text;
  }

  void flush() override {
    if (buffer_.empty()) return;
    put(buffer_);
    buffer_.clear();
  }

  bool failed() const override { return failed_; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  void put(std::string_view text) {
    if (!failed_ && !text.empty() && !writeStandardStream(stream_, text)) failed_ = true;
  }

  int stream_;
  bool buffered_;
  bool failed_ = false;
  std::string buffer_;
};

}  // namespace

Input& standardInput() {
  static StandardInput in;
  return in;
}

Output& standardOutput() {
  static StandardOutput out(1, true);
  return out;
}

Output& standardError() {
  static StandardOutput err(2, false);
  return err;
}

}  // namespace quarn::sys
