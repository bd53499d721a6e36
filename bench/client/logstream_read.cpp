// Reads one app's log feed through the client and reports how fast the
// entries came: the reading half of logstream.sh.
//
//   logstream_read <api-url> <token> <app> <lines>
//
// Prints "entries=<n> text_bytes=<n> seconds=<s>" on standard output.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "client/client.h"

int main(int argc, char** argv) {
  using namespace quarn;
  if (argc != 5) {
    std::cerr << "usage: logstream_read <api-url> <token> <app> <lines>\n";
    return 2;
  }
  client::LogsOptions options;
  options.lines = std::stoll(argv[4]);

  client::Client c = client::New(argv[1], argv[2]);
  sys::Context ctx;
  auto start = std::chrono::steady_clock::now();
  auto stream = c.Logs(ctx, argv[3], options);
  if (!stream) {
    std::cerr << "Error: " << stream.error().text() << "\n";
    return 1;
  }
  int64_t entries = 0;
  int64_t textBytes = 0;
  for (;;) {
    auto line = stream->next();
    if (!line) {
      std::cerr << "Error: reading log stream: " << line.error().text() << "\n";
      return 1;
    }
    if (!*line) break;
    ++entries;
    textBytes += static_cast<int64_t>((*line)->text.size());
  }
  (void)stream->Close();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("entries=%lld text_bytes=%lld seconds=%.3f\n", static_cast<long long>(entries),
              static_cast<long long>(textBytes), took.count());
  return 0;
}
