// The log feed of an app: generated lines of its instances, as NDJSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/apps.h"
#include "base/time.h"

namespace quarn::devserver {

// Line `n` of the feed, from one of `instances` (not empty), at time `t`;
// one line in seven goes to stderr.
std::string logLineJSON(const std::vector<api::Instance>& instances, uint64_t n, const Time& t);

}  // namespace quarn::devserver
