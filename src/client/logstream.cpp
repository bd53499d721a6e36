#include "client/logstream.h"

#include <tuple>
#include <type_traits>

#include "json/codec.h"

namespace quarn::client {

namespace {

// Far above any line a program writes; an entry without end stops here.
constexpr size_t kMaxEntry = size_t{16} << 20;
constexpr char kEntryTooLarge[] = "log entry larger than 16 MiB";

// Empties every member for the next entry, keeping what the texts hold.
void clearKeepingCapacity(api::LogLine& line) {
  std::apply(
      [&](const auto&... f) {
        auto clear = [](auto& member) {
          if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::string>) {
            member.clear();
          } else {
            member = {};
          }
        };
        (clear(line.*f.member), ...);
      },
      api::jsonFields(std::type_identity<api::LogLine>{}));
}

}  // namespace

LogStream::LogStream(std::unique_ptr<sys::HttpBody> body, sys::Context& ctx)
    : body_(std::move(body)), ctx_(&ctx) {
  if (body_) reader_ = std::make_unique<ValueReader>(*body_, kMaxEntry, kEntryTooLarge);
}

LogStream::~LogStream() {
  if (body_) (void)Close();
}

void LogStream::beforeWait(std::function<void()> hook) {
  if (reader_) reader_->beforeEachRead(std::move(hook));
}

Result<std::optional<api::LogLine>> LogStream::next() {
  api::LogLine line;
  auto got = next(line);
  if (!got) return fail(got.error());
  if (!*got) return std::nullopt;
  return line;
}

Result<bool> LogStream::next(api::LogLine& line) {
  if (!reader_) return false;
  size_t reads = reader_->reads();
  auto failed = [&](const quarn::Error& e) {
    return fail(ctx_->canceled() ? quarn::Error::canceled() : e);
  };

  // Nothing that arrived with a cancelled read is handed out.
  auto handOut = [&]() -> Result<bool> {
    if (reader_->reads() != reads && ctx_->canceled()) return fail(quarn::Error::canceled());
    return true;
  };

  auto text = reader_->nextLine();
  if (!text) return failed(text.error());
  if (!*text) return false;

  clearKeepingCapacity(line);
  json::Scanner in(**text);
  if (json::readDirect(in, line)) {
    if (in.offset() > kMaxEntry) return fail(quarn::Error::plain(kEntryTooLarge));
    reader_->take(in.offset());
    return handOut();
  }

  // Anything but a plain entry on its line is read as a whole value and
  // decoded as a document, which also words what is wrong with it.
  auto value = reader_->next();
  if (!value) return failed(value.error());
  if (!*value) return false;
  api::LogLine decoded;
  if (auto st = json::decodeDocument(**value, decoded); !st) return failed(st.error());
  line = std::move(decoded);
  return handOut();
}

Status LogStream::Close() {
  reader_.reset();
  if (!body_) return {};
  Status st = body_->close();
  body_.reset();
  return st;
}

}  // namespace quarn::client
