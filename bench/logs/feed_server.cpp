// A log feed server that costs next to nothing per byte, so that a reader of
// the feed is measured rather than the server: the answer for a given number
// of lines is made once, then sent from memory in large chunks.
//
//   logs_feed_server
//
// Listens on 127.0.0.1 with a port the system picks, prints "url: <url>" and
// answers GET .../logs?lines=N with N log entries as the API writes them.
#include <httplib.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "api/logs.h"
#include "json/codec.h"

namespace {

using quarn::api::LogLine;

// Entries of a busy web app: access lines, a few warnings with quotes and
// markup (which the API escapes), and some text that is not ASCII.
std::string entryJSON(uint64_t n) {
  static constexpr std::array<const char*, 6> kPaths = {"/",
                                                        "/api/v2/items?page=3&sort=desc",
                                                        "/login",
                                                        "/static/js/app.4f9c2d.js",
                                                        "/api/orders/7731",
                                                        "/healthz"};
  static constexpr std::array<int, 6> kStatus = {200, 200, 302, 304, 201, 200};
  LogLine line;
  // Start of 2026, one entry every 3 ms.
  line.time.unixSeconds = 1'767'225'600 + static_cast<int64_t>(n * 3 / 1000);
  line.time.nanos = static_cast<int32_t>(n * 3 % 1000) * 1'000'000 + static_cast<int32_t>(n % 997);
  line.instance = "web-7f9c2d4b-" + std::to_string(n % 4);
  line.region = n % 4 < 2 ? "fra" : "ams";
  line.stream = n % 11 == 10 ? "stderr" : "stdout";
  if (n % 11 == 10) {
    line.text = "warning: slow query \"SELECT * FROM orders WHERE id > " + std::to_string(n % 977) +
                "\" took " + std::to_string(200 + n % 300) + "ms <db=primary>";
  } else if (n % 13 == 12) {
    line.text = "user café-" + std::to_string(n % 89) + " signed in from Zürich — session " +
                std::to_string(n * 7919 % 100000);
  } else {
    size_t k = n % kPaths.size();
    line.text = "10.0." + std::to_string(n % 256) + "." + std::to_string(n * 31 % 256) + " GET " +
                kPaths[k] + " " + std::to_string(kStatus[k]) + " " +
                std::to_string(512 + n * 37 % 40000) + "B in " + std::to_string(1 + n % 40) + "ms";
  }
  std::string out = quarn::json::encode(line);
  out += '\n';
  return out;
}

class Feeds {
 public:
  std::shared_ptr<const std::string> get(uint64_t lines) {
    std::lock_guard lock(mu_);
    auto& feed = feeds_[lines];
    if (!feed) {
      auto text = std::make_shared<std::string>();
      for (uint64_t n = 0; n < lines; ++n)
        *text += entryJSON(n);
      feed = std::move(text);
    }
    return feed;
  }

 private:
  std::mutex mu_;
  std::map<uint64_t, std::shared_ptr<const std::string>> feeds_;
};

}  // namespace

int main() {
  constexpr size_t kChunk = 256 * 1024;
  Feeds feeds;
  httplib::Server server;
  server.Get(R"(.*/logs)", [&feeds](const httplib::Request& req, httplib::Response& res) {
    uint64_t lines = 100;
    if (req.has_param("lines")) {
      std::string v = req.get_param_value("lines");
      std::from_chars(v.data(), v.data() + v.size(), lines);
    }
    auto feed = feeds.get(lines);
    res.set_chunked_content_provider("application/x-ndjson",
                                     [feed, kChunk](size_t offset, httplib::DataSink& sink) {
                                       if (offset >= feed->size()) {
                                         sink.done();
                                         return true;
                                       }
                                       size_t n = std::min(kChunk, feed->size() - offset);
                                       return sink.write(feed->data() + offset, n);
                                     });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("url: http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
