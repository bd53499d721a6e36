// The text streams a command reads and writes: the process's own standard
// streams (standard_streams.h) or strings, so that a test can run any
// command in-process. They are not iostreams: setting those up costs a
// short command about a tenth of its run.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sys/context.h"

namespace quarn::sys {

class Input {
 public:
  virtual ~Input() = default;
  // One line: up to and including the first newline, or to the end of
  // input (empty at the end). A failed read is an error, never the end of
  // input; a cancelled context gives Error::canceled() and nothing of what
  // was read.
  virtual Result<std::string> readLine(Context& ctx) = 0;
  // Everything up to the end of input, with the same errors.
  virtual Result<std::string> readAll(Context& ctx) = 0;
};

class Output {
 public:
  virtual ~Output() = default;
  // The text may wait in a buffer until flush().
  virtual void write(std::string_view text) = 0;
  virtual void flush() {}
  // Whether a write has failed (a closed pipe, a full disk); nothing
  // written after that arrives.
  virtual bool failed() const { return false; }
};

Output& operator<<(Output& out, std::string_view text);
Output& operator<<(Output& out, char c);
// A number would otherwise become a char.
template <std::integral T>
requires(!std::same_as<T, char>) Output& operator<<(Output& out, T) = delete;

// `out << text << sys::flush` writes the text and then flushes.
Output& flush(Output& out);
inline Output& operator<<(Output& out, Output& (*manipulator)(Output&)) {
  return manipulator(out);
}

// Input from a text given in advance; it never waits.
class StringInput final : public Input {
 public:
  explicit StringInput(std::string text = {}) : text_(std::move(text)) {}
  Result<std::string> readLine(Context& ctx) override;
  Result<std::string> readAll(Context& ctx) override;

 private:
  std::string text_;
  size_t read_ = 0;
};

// Output collected into a text.
class StringOutput final : public Output {
 public:
  void write(std::string_view text) override { text_ += text; }
  const std::string& str() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace quarn::sys
