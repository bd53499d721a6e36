// The notations must refuse or accept any text, and the canonical text of
// what they accept must read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "appconfig/duration.h"
#include "appconfig/size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace quarn::appconfig;
  if (auto s = ParseSize(text)) {
    if (s->bytes < 0) std::abort();
    auto back = ParseSize(s->str());
    if (!back || back->bytes != s->bytes) std::abort();
  }
  if (auto d = ParseDurationSigned(text)) {
    auto back = ParseDurationSigned(d->str());
    if (!back || back->nanos != d->nanos) std::abort();
    if (ParseDuration(text).has_value() != (d->nanos >= 0)) std::abort();
  }
  return 0;
}
