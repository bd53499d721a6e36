/*
 * Replaces settings left at zero or empty in place. Zero is the unset marker, so a zero written on
 * purpose is replaced too, and a second call changes nothing.
 */
#include "appconfig/defaults.h"

namespace quarn::appconfig {

void SetDefaults(Config& cfg) {
  if (cfg.scale.count == 0) cfg.scale.count = 1;
  if (cfg.scale.memory.bytes == 0) cfg.scale.memory = Size{256 * Size::kMB};
  for (Mount& m : cfg.mounts) {
    // Each mount is tested by itself: one with a size keeps it while its neighbour gets one
    // Size::kGB.
    if (m.initialSize.bytes == 0) m.initialSize = Size{Size::kGB};
  }
  // Two instances must never write one volume.
  if (cfg.deploy.strategy.empty())
    cfg.deploy.strategy = cfg.mounts.empty() ? "start-first" : "stop-first";
  if (cfg.deploy.waitTimeout.nanos == 0) cfg.deploy.waitTimeout = Duration{5 * Duration::kMinute};
  if (cfg.stop.signal.empty()) cfg.stop.signal = "SIGTERM";
  if (cfg.stop.timeout.nanos == 0) cfg.stop.timeout = Duration{10 * Duration::kSecond};
  // Both http and its check are optional, and neither is created here.
  if (cfg.http && cfg.http->check) {
    Check& check = *cfg.http->check;
    if (check.interval.nanos == 0) check.interval = Duration{15 * Duration::kSecond};
    if (check.timeout.nanos == 0) check.timeout = Duration{5 * Duration::kSecond};
    if (check.gracePeriod.nanos == 0) check.gracePeriod = Duration{10 * Duration::kSecond};
  }
}

}  // namespace quarn::appconfig
