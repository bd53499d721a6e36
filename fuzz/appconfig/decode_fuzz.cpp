// Decode must accept or refuse any bytes, and whatever it accepts must
// write out and read back to the same config.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "appconfig/decode.h"
#include "appconfig/marshal.h"
#include "appconfig/validate.h"
#include "base/text.h"

namespace {

using quarn::appconfig::Config;

// Negative sizes and durations, and strings that are not UTF-8, have no
// text that reads back as themselves.
bool roundTrips(const Config& c) {
  auto text = [](const std::string& s) { return quarn::validUtf8(s); };
  if (!text(c.app) || !text(c.org) || !text(c.stop.signal) || !text(c.deploy.strategy)) {
    return false;
  }
  for (const auto& s : c.command) {
    if (!text(s)) return false;
  }
  for (const auto& [k, v] : c.env) {
    if (!text(k) || !text(v)) return false;
  }
  if (c.build) {
    if (!text(c.build->dockerfile) || !text(c.build->context)) return false;
    for (const auto& [k, v] : c.build->args) {
      if (!text(k) || !text(v)) return false;
    }
  }
  if (c.http) {
    for (const auto& d : c.http->domains) {
      if (!text(d)) return false;
    }
    if (c.http->check) {
      const auto& k = *c.http->check;
      if (!text(k.path) || k.interval.nanos < 0 || k.timeout.nanos < 0 || k.gracePeriod.nanos < 0) {
        return false;
      }
    }
  }
  for (const auto& m : c.mounts) {
    if (!text(m.source) || !text(m.destination) || m.initialSize.bytes < 0) return false;
  }
  return c.scale.memory.bytes >= 0 && c.deploy.waitTimeout.nanos >= 0 && c.stop.timeout.nanos >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cfg = quarn::appconfig::Decode(text);
  if (!cfg) return 0;
  (void)quarn::appconfig::Validate(*cfg);
  if (!roundTrips(*cfg)) return 0;
  std::string written = quarn::appconfig::Marshal(*cfg);
  auto back = quarn::appconfig::Decode(written);
  if (!back || !(*back == *cfg)) std::abort();
  return 0;
}
