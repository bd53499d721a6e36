// Any bytes decoded in one pass must give what decoding their document
// gives: the same record and the same error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/logs.h"
#include "api/releases.h"
#include "api/status.h"
#include "same_as_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  quarn::api::LogLine line;
  (void)quarn::fuzz::sameAsDocument(text, line);
  quarn::api::ReleaseList releases;
  (void)quarn::fuzz::sameAsDocument(text, releases);
  quarn::api::AppStatus status;
  (void)quarn::fuzz::sameAsDocument(text, status);
  return 0;
}
