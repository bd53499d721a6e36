// Errors travel as values. Each step that fails adds its own phrase in front
// of the underlying text; the kind of the innermost error (a usage error, an
// API refusal, a cancellation, a missing file) survives every wrapping so the
// entry point can choose the exit status.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace quarn {

enum class ErrorKind {
  Plain,
  Usage,     // wrong flags or arguments: exit status 2 and a hint line
  Api,       // the API server refused the request (an HTTP status outside 2xx)
  Canceled,  // the cancellation context was cancelled (Ctrl-C)
  NotFound,  // a file or directory that does not exist
};

class [[nodiscard]] Error {
 public:
  static Error plain(std::string text) { return Error(ErrorKind::Plain, std::move(text)); }
  // `path` is the full command path of the command that rejected the call.
  static Error usage(std::string path, std::string text) {
    Error e(ErrorKind::Usage, std::move(text));
    e.usagePath_ = std::move(path);
    return e;
  }
  static Error api(int status, std::string text) {
    Error e(ErrorKind::Api, std::move(text));
    e.httpStatus_ = status;
    return e;
  }
  static Error canceled() { return Error(ErrorKind::Canceled, "context canceled"); }
  static Error notFound(std::string text) { return Error(ErrorKind::NotFound, std::move(text)); }

  const std::string& text() const { return text_; }
  ErrorKind kind() const { return kind_; }
  bool isUsage() const { return kind_ == ErrorKind::Usage; }
  bool isCanceled() const { return kind_ == ErrorKind::Canceled; }
  bool isNotFound() const { return kind_ == ErrorKind::NotFound; }
  const std::string& usagePath() const { return usagePath_; }
  int httpStatus() const { return httpStatus_; }

  // "prefix: <text>", keeping the kind.
  Error wrap(std::string_view prefix) const {
    Error e = *this;
    e.text_ = std::string(prefix) + ": " + text_;
    return e;
  }
  // A whole new text that embeds this one somewhere, keeping the kind.
  Error rephrase(std::string text) const {
    Error e = *this;
    e.text_ = std::move(text);
    return e;
  }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  ErrorKind kind_;
  std::string text_;
  std::string usagePath_;
  int httpStatus_ = 0;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace quarn
