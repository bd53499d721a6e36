// The HTTP transport: one request, one answer whose body is read as it
// arrives. The real transport is loaded on the first request so that commands
// that never talk to the API do not pay for the HTTP library at start-up.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "sys/context.h"

namespace quarn::sys {

using Headers = std::vector<std::pair<std::string, std::string>>;

// First value of a header, matched without regard to letter case.
std::optional<std::string> headerValue(const Headers& headers, std::string_view name);

struct HttpRequest {
  std::string method;
  std::string url;
  Headers headers;
  std::optional<std::string> body;
};

// An open answer body. Reads block until bytes arrive, the body ends (0) or
// the request's context is cancelled (Error::canceled()). A body must not
// outlive the context its request was made with.
class HttpBody {
 public:
  virtual ~HttpBody() = default;
  virtual Result<size_t> read(char* buf, size_t n) = 0;
  // Ends the transfer; further reads return 0.
  virtual Status close() = 0;
};

struct HttpResponse {
  int status = 0;
  Headers headers;
  std::unique_ptr<HttpBody> body;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Returns once the status line and headers have arrived. Transport failures
  // (connection, name lookup, TLS, cancellation) are errors; a cancelled
  // context gives Error::canceled().
  virtual Result<HttpResponse> roundTrip(Context& ctx, const HttpRequest& req) = 0;
};

// The platform's default client, one per process: libcurl on Linux, WinHTTP
// on Windows. It follows up to 10 redirects (redirect.h), honours
// HTTPS_PROXY, HTTP_PROXY and NO_PROXY (and their lower-case forms, proxy.h),
// verifies certificates (on Linux also against SSL_CERT_FILE and
// SSL_CERT_DIR, on Windows against the system's store only), has no time
// limit of its own and keeps connections for later requests. Getting it
// loads nothing; the first request does.
std::shared_ptr<HttpTransport> defaultTransport();

}  // namespace quarn::sys
