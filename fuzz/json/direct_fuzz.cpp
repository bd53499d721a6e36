// Any bytes decoded in one pass must give what decoding their document
// gives: the same record and the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/logs.h"
#include "api/releases.h"
#include "api/status.h"

namespace {

template <class T>
void sameAsDocument(std::string_view text) {
  T viaDecode;
  quarn::Status decoded = quarn::json::decode(text, viaDecode);
  T viaDocument;
  quarn::Status fromDocument = quarn::json::decodeDocument(text, viaDocument);
  if (decoded.has_value() != fromDocument.has_value()) std::abort();
  if (!decoded) {
    if (decoded.error().text() != fromDocument.error().text()) std::abort();
    return;
  }
  if (!(viaDecode == viaDocument)) std::abort();
  if (quarn::json::encode(viaDecode) != quarn::json::encode(viaDocument)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sameAsDocument<quarn::api::LogLine>(text);
  sameAsDocument<quarn::api::ReleaseList>(text);
  sameAsDocument<quarn::api::AppStatus>(text);
  return 0;
}
