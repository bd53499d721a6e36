// An app's log feed: one JSON log line after another on a long-lived answer,
// read entry by entry as the bytes arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/logs.h"
#include "base/error.h"
#include "client/value_reader.h"
#include "sys/context.h"
#include "sys/http.h"

namespace quarn::client {

struct LogsOptions {
  // Keep the answer open and send new lines as they come.
  bool follow = false;
  // Only lines of this instance; empty for all.
  std::string instance;
  // Recent lines to send first; 0 or less leaves it to the server.
  int64_t lines = 0;
};

class LogStream {
 public:
  LogStream(std::unique_ptr<sys::HttpBody> body, sys::Context& ctx);
  LogStream(LogStream&&) = default;
  LogStream& operator=(LogStream&&) = default;
  // Closes the body if Close was not called.
  ~LogStream();

  // The next entry, waiting for it as long as the stream stays open; nothing
  // at a clean end of the stream or after Close. When the context was
  // cancelled the error is a cancellation whatever the read made of it, so a
  // reader can tell an interruption from a broken stream; so is an entry
  // that came with a read during which the context was cancelled.
  Result<std::optional<api::LogLine>> next();
  // The same into `line`, whose texts keep their capacity from one entry to
  // the next; false at the end.
  Result<bool> next(api::LogLine& line);

  // Called whenever reading on may wait for the network: the moment for a
  // reader to show what it has.
  void beforeWait(std::function<void()> hook);

  // Ends the transfer; no entry can be read after it.
  Status Close();

  sys::Context& context() const { return *ctx_; }

 private:
  std::unique_ptr<sys::HttpBody> body_;
  sys::Context* ctx_;
  // Reads from *body_, which stays where it is when the stream is moved.
  std::unique_ptr<ValueReader> reader_;
};

}  // namespace quarn::client
