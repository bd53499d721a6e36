#include "client/logstream.h"

#include "json/codec.h"

namespace quarn::client {

LogStream::LogStream(std::unique_ptr<sys::HttpBody> body, sys::Context& ctx)
    : body_(std::move(body)), ctx_(&ctx) {
  if (body_) reader_ = std::make_unique<ValueReader>(*body_);
}

LogStream::~LogStream() {
  if (body_) (void)Close();
}

Result<std::optional<api::LogLine>> LogStream::next() {
  if (!reader_) return std::nullopt;
  auto value = reader_->next();
  Status st;
  api::LogLine line;
  if (!value) {
    st = fail(value.error());
  } else if (!*value) {
    return std::nullopt;
  } else {
    st = json::decode(**value, line);
  }
  if (!st) {
    if (ctx_->canceled()) return fail(quarn::Error::canceled());
    return fail(st.error());
  }
  return line;
}

Status LogStream::Close() {
  reader_.reset();
  if (!body_) return {};
  Status st = body_->close();
  body_.reset();
  return st;
}

}  // namespace quarn::client
