/*
 * Fetches an app's memory history and shows it as JSON or as a table with one row per window.
 * runMetrics builds the rows with fineMemory, peakShare and coverage, which turn raw byte counts
 * and times into short cells. The arithmetic on server values is done in 128 bits and clamped, so
 * extreme numbers saturate instead of overflowing.
 */
#include "cli/metrics.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "api/apps.h"
#include "appconfig/size.h"
#include "cli/appflags.h"
#include "cli/cli.h"
#include "cli/output.h"

namespace quarn::cli {

namespace {

using std::chrono::nanoseconds;

// Products of byte counts and 100 need more room than 64 bits.
__extension__ using Wide = __int128;

// Clamping has to come before the cast, which would otherwise cut off the high bits.
int64_t clamped(Wide v) {
  return static_cast<int64_t>(std::clamp<Wide>(v, std::numeric_limits<int64_t>::min(),
                                               std::numeric_limits<int64_t>::max()));
}

// A window the table does not know has length 0, which always counts as full.
nanoseconds windowLength(std::string_view window) {
  using std::chrono::hours;
  if (window == "24h") return hours(24);
  if (window == "7d") return hours(24 * 7);
  if (window == "14d") return hours(24 * 14);
  if (window == "30d") return hours(24 * 30);
  return nanoseconds(0);
}

struct MetricsOptions {
  AppFlags app;
  bool json = false;
};

std::string header(const api::AppMetrics& m) {
  // A limit of zero or less is taken to mean that no release is live; peakShare then shows a dash.
  if (m.memoryLimit <= 0)
    return fmt::format("Memory per instance of {}. No live release.\n\n", m.app);
  return fmt::format("Memory per instance of {}. Limit {}, {} instances.\n\n", m.app,
                     appconfig::Size{m.memoryLimit}.str(), m.count);
}

Status runMetrics(const Env& env, cmdline::Command& cmd, const MetricsOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<api::AppMetrics> m = api.Metrics(cmd.context(), app);
  if (!m) return fail(m.error());
  // JSON carries the API's answer as it came, before any rounding or placeholder text.
  if (opts.json) return printJSON(*env.Stdout, *m);

  // Read once, so that all rows are measured against the same moment.
  const Time now = env.Now();
  std::vector<std::vector<std::string>> rows;
  bool anyData = false;
  for (const api::MemoryWindow& w : m->memory) {
    // A zero start time marks a window without samples; its other fields are not read.
    if (w.from.isZero()) {
      rows.push_back({w.window, "-", "-", "-", "-", "no data"});
      continue;
    }
    anyData = true;
    rows.push_back({w.window, fineMemory(w.average), fineMemory(w.peak),
                    peakShare(w.peak, m->memoryLimit), fmtTime(w.peakAt),
                    coverage(now, w.from, w.window)});
  }
  *env.Stdout << escapeControls(header(*m));
  // One window with data is enough for the table; the empty ones then show as `no data` rows.
  if (anyData) {
    printTable(*env.Stdout, {"WINDOW", "AVERAGE", "PEAK", "PEAK OF LIMIT", "PEAK AT", "HISTORY"},
               rows);
  } else {
    *env.Stdout << "No memory history yet. quarnd records it while instances run; look again in "
                   "a few minutes.\n";
  }
  *env.Stdout << sys::flush;
  return {};
}

}  // namespace

// Small values keep one decimal, which whole megabytes would hide. From ten megabytes on the shift
// rounds down, so 16000000 bytes gives 15MB; zero gives 0MB.
std::string fineMemory(int64_t bytes) {
  if (bytes >= 1 && bytes < 10 * appconfig::Size::kMB) {
    return fmt::format("{:.1f}MB", static_cast<double>(bytes) / appconfig::Size::kMB);
  }
  return fmt::format("{}MB", bytes >> 20);
}

std::string peakShare(int64_t peak, int64_t limit) {
  if (limit <= 0) return "-";
  Wide hundredfold = Wide{peak} * 100;
  // Keeps a small but real peak from showing as 0%: 3MB of 512MB gives 300 < 512. A peak of 400MB
  // gives 40000 / 512, cut to 78%, and one above the limit shows more than 100%.
  if (peak > 0 && hundredfold < limit) return "<1%";
  return fmt::format("{}%", clamped(hundredfold / limit));
}

std::string coverage(const Time& now, const Time& from, std::string_view window) {
  using std::chrono::duration_cast;
  using std::chrono::hours;
  using std::chrono::minutes;
  // A span beyond what 64 bits of nanoseconds hold saturates, as a clock
  // duration would.
  const nanoseconds span(clamped(Wide{now.unixNanos()} - from.unixNanos()));
  const nanoseconds length = windowLength(window);
  // Ten minutes of slack: 23h50m of a 24h window already counts as full.
  if (length == nanoseconds(0) || span >= length - minutes(10)) return "full";
  if (span < hours(1)) return fmt::format("{}m only", duration_cast<minutes>(span).count());
  // Casts cut off the remainder, so 50h30m of a 7d window is 50 whole hours and shows as `2d 2h
  // only`.
  const int64_t wholeHours = duration_cast<hours>(span).count();
  if (span < hours(24)) return fmt::format("{}h only", wholeHours);
  return fmt::format("{}d {}h only", wholeHours / 24, wholeHours % 24);
}

std::unique_ptr<cmdline::Command> newMetricsCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>(
      "metrics", "Show the app's memory use over 24 hours to 30 days");
  cmd->longHelp =
      "Shows the average and peak memory use per instance over the last 24 hours, 7, 14\n"
      "and 30 days, against the memory limit in [scale]. Memory is what the instance\n"
      "uses without the page cache, as docker stats shows it. quarnd keeps 30 days.";
  // Both the flags and the run closure use this object, so the closure shares its ownership.
  auto opts = std::make_shared<MetricsOptions>();
  opts->app.add(*cmd);
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runMetrics(env, self, *opts);
  };
  return cmd;
}

}  // namespace quarn::cli
