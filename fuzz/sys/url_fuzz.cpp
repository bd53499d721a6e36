// The origin of any URL and the resolution of any reference: resolving
// cleans a URL once and for all, and keeps the server it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "lines.h"
#include "sys/origin.h"
#include "sys/url_reference.h"

namespace {

using namespace quarn;

bool isLower(std::string_view s) {
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

void checkOrigin(std::string_view url) {
  auto origin = sys::originOf(url);
  if (!origin) {
    if (sys::originOf(fuzz::asciiUpper(url))) std::abort();
    return;
  }
  if (origin->host.empty() || origin->scheme.empty()) std::abort();
  if (!isLower(origin->scheme) || !isLower(origin->host)) std::abort();
  if (origin->port < 0 || origin->port > 65535) std::abort();
  // Letter case never changes which server a URL names.
  if (sys::originOf(fuzz::asciiUpper(url)) != origin) std::abort();
}

void checkResolved(std::string_view base, std::string_view ref) {
  auto resolved = sys::resolveReference(base, ref);
  if (!resolved) return;
  for (char c : *resolved) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '#') std::abort();
  }
  if (resolved->find("://") == std::string::npos) std::abort();
  checkOrigin(*resolved);

  // An absolute URL resolved against itself has its dot segments removed;
  // after that, resolving it again changes nothing, nor whom it names.
  auto clean = sys::resolveReference(*resolved, *resolved);
  bool clean_expected = resolved->find_first_of(" \x7f") == std::string::npos && [&] {
    for (char c : *resolved) {
      if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
  }();
  if (clean.has_value() != clean_expected) std::abort();
  if (!clean) return;
  if (sys::originOf(*clean) != sys::originOf(*resolved)) std::abort();
  if (sys::resolveReference(*clean, *clean) != clean) std::abort();
  // And an empty reference is the URL itself.
  if (sys::resolveReference(*clean, "") != clean) std::abort();
}

}  // namespace

// The base URL, a line end, then the reference; without a line end both are
// the whole input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkOrigin(text);
  auto fields = fuzz::lines(text, 2);
  std::string_view base = fields[0];
  std::string_view ref = text.find('\n') == std::string_view::npos ? text : fields[1];
  checkResolved(base, ref);
  return 0;
}
