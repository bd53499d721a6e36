// One line of an app's log feed.
#pragma once

#include "api/record.h"

namespace quarn::api {

struct LogLine {
  Time time;
  std::string instance;
  std::string region;
  std::string stream;  // "stdout" or "stderr"
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

constexpr auto jsonFields(std::type_identity<LogLine>) {
  return std::tuple{field("time", &LogLine::time), field("instance", &LogLine::instance),
                    field("region", &LogLine::region), field("stream", &LogLine::stream),
                    field("text", &LogLine::text)};
}

}  // namespace quarn::api
