/*
 * Streams made-up log lines of an app as newline-delimited JSON. The handler checks the query and
 * fills a shared feed, then returns; the server afterwards calls the sender again and again, which
 * first works off the past lines in batches and then either ends or adds one line per interval.
 * The feed carries all progress between those calls.
 */
#include <charconv>
#include <memory>

#include "access.h"
#include "deployments.h"
#include "logs.h"
#include "routes.h"
#include "rules.h"

namespace quarn::devserver {

namespace {

constexpr int64_t kDefaultLines = 100;
constexpr int64_t kMaxLines = 100'000'000;
// Upper bound on past lines per call of sendFeed, so a large request is not built in memory at
// once: 1000 lines go out as 512 and then 488.
constexpr int64_t kBatch = 512;

// What one feed still has to send. Lives as long as the answer.
struct Feed {
  std::vector<api::Instance> instances;
  int64_t recent = 0;  // lines of the past still to send
  uint64_t next = 0;   // number of the next line
  Clock::time_point firstTime;
  bool follow = false;
  std::chrono::milliseconds interval{1000};
  // Points into the store, which must outlive the answer.
  Shutdown* shutdown = nullptr;
};

bool sendFeed(Feed& f, httplib::DataSink& sink) {
  if (f.recent > 0) {
    std::string batch;
    for (int64_t i = 0; i < kBatch && f.recent > 0; ++i, --f.recent, ++f.next) {
      batch += logLineJSON(f.instances, f.next,
                           toTime(f.firstTime + std::chrono::milliseconds(10 * f.next)));
    }
    return sink.write(batch.data(), batch.size());
  }
  if (!f.follow) {
    sink.done();
    return true;
  }
  // A true result means shutdown, so the feed ends instead of holding the server open.
  if (f.shutdown->pause(f.interval)) {
    sink.done();
    return true;
  }
  // With no instance to write for, a followed feed stays open silently until the client leaves or
  // the server stops.
  if (f.instances.empty()) return sink.is_writable();
  std::string line = logLineJSON(f.instances, f.next++, toTime(Clock::now()));
  return sink.write(line.data(), line.size());
}

std::optional<int64_t> parseCount(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up, so "10x" and an empty text are refused; "-5" parses and then
  // fails the range check.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

Outcome logs(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return Outcome{app.error(), nullptr};
  Rules rules;
  auto feed = std::make_shared<Feed>();
  feed->recent = kDefaultLines;
  if (auto lines = call.query("lines")) {
    auto n = parseCount(*lines);
    rules.check(n && *n >= 1 && *n <= kMaxLines, "query.lines",
                "lines must be a whole number from 1 to 100000000");
    if (n) feed->recent = *n;
  }
  std::optional<std::string> follow = call.query("follow");
  rules.check(!follow || *follow == "true" || *follow == "false", "query.follow",
              "follow must be true or false");
  if (rules.broken()) return Outcome{rules.reply(), nullptr};

  feed->follow = follow == "true";
  feed->interval = call.store.opts.logInterval;
  feed->shutdown = &call.store.shutdown;
  feed->instances = instancesOf(call.store, **app);
  if (auto instance = call.query("instance"); instance && !instance->empty()) {
    std::erase_if(feed->instances, [&](const api::Instance& in) { return in.id != *instance; });
  }
  // Without instances there is no source for past lines, so none are sent.
  if (feed->instances.empty()) feed->recent = 0;
  // Past lines end 10 ms apart just before now.
  feed->firstTime = call.now - std::chrono::milliseconds(10 * feed->recent);
  // The lambda shares ownership of the feed, which keeps it alive after this function has
  // returned.
  return Outcome{Reply{200, "", "application/x-ndjson"},
                 [feed](httplib::DataSink& sink) { return sendFeed(*feed, sink); }};
}

}  // namespace

void addLogRoutes(Router& r) {
  r.stream(std::string("/v1/apps/") + kSeg + "/logs", logs);
}

}  // namespace quarn::devserver
