// quarn metrics: the memory an app's instances used over the last 24 hours,
// 7, 14 and 30 days, against the limit of the live release.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/time.h"
#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

std::unique_ptr<cmdline::Command> newMetricsCmd(const Env& env);

// The pieces of one report row, exposed for their edge cases.

// "0.5MB" with one decimal under 10 MiB, whole MiB ("10MB", "0MB") otherwise.
std::string fineMemory(int64_t bytes);
// The peak as a whole percentage of the limit, "<1%" for a small non-zero
// peak, "-" without a limit.
std::string peakShare(int64_t peak, int64_t limit);
// How much of the named window the history since `from` covers: "full",
// or "45m only", "5h only", "9d 5h only".
std::string coverage(const Time& now, const Time& from, std::string_view window);

}  // namespace quarn::cli
