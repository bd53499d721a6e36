// Until the Windows HTTP transport exists, every request fails plainly
// instead of the program failing to link.
#include "sys/http.h"

namespace quarn::sys {

namespace {

class UnavailableTransport : public HttpTransport {
 public:
  Result<HttpResponse> roundTrip(Context&, const HttpRequest& req) override {
    return fail(Error::plain(req.method + " " + req.url +
                             ": this Windows build has no HTTP transport yet"));
  }
};

}  // namespace

std::shared_ptr<HttpTransport> defaultTransport() {
  static auto transport = std::make_shared<UnavailableTransport>();
  return transport;
}

}  // namespace quarn::sys
