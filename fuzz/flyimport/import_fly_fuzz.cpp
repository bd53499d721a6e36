// ImportFly must accept or refuse any bytes without crashing, and every
// config it returns must pass validation and read back from its TOML text
// as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "appconfig/decode.h"
#include "appconfig/flyimport/flyimport.h"
#include "appconfig/marshal.h"
#include "appconfig/validate.h"

namespace {

void mustReadBack(const quarn::appconfig::Config& cfg) {
  if (!quarn::appconfig::Validate(cfg)) std::abort();
  auto back = quarn::appconfig::Decode(quarn::appconfig::Marshal(cfg));
  if (!back || !(*back == cfg)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto imported = quarn::flyimport::ImportFly(text);
  if (!imported) return 0;
  if (imported->Warnings.empty()) std::abort();
  mustReadBack(imported->Config);
  for (const auto& split : imported->Split) {
    if (!split.Config.mounts.empty()) std::abort();
    mustReadBack(split.Config);
  }
  return 0;
}
