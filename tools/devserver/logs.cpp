/*
 * Makes up request logs as JSON, one line for each number, with all variety taken from remainders
 * of that number.
 */
#include "logs.h"

#include <array>

#include "api/logs.h"
#include "json/codec.h"

namespace quarn::devserver {

namespace {

constexpr std::array<const char*, 6> kPaths = {"/",      "/health",        "/api/items",
                                               "/login", "/static/app.js", "/api/orders"};
// Pairs with kPaths by position, so both lists must keep the same order and length.
constexpr std::array<int, 6> kStatus = {200, 200, 200, 302, 304, 201};

}  // namespace

// `instances` must not be empty, as its size is a divisor. For n = 8 the text is "GET /api/items
// 200 in 9ms"; n = 13 gives the warning with 213ms.
std::string logLineJSON(const std::vector<api::Instance>& instances, uint64_t n, const Time& t) {
  const api::Instance& in = instances[n % instances.size()];
  api::LogLine line;
  line.time = t;
  line.instance = in.id;
  line.region = in.region;
  if (n % 7 == 6) {
    line.stream = "stderr";
    line.text = "warning: slow query took " + std::to_string(200 + n % 300) + "ms";
  } else {
    line.stream = "stdout";
    size_t k = n % kPaths.size();
    line.text = "GET " + std::string(kPaths[k]) + " " + std::to_string(kStatus[k]) + " in " +
                std::to_string(1 + n % 40) + "ms";
  }
  std::string out = json::encode(line);
  out += '\n';
  return out;
}

}  // namespace quarn::devserver
