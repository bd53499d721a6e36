// The billing notice of any answer: the first Quarn-Billing value, cut into
// a state and an organisation, reaches the hook whatever the status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "client/client.h"

namespace {

using namespace quarn;

class OneAnswer : public sys::HttpTransport {
 public:
  OneAnswer(int status, sys::Headers headers) : status_(status), headers_(std::move(headers)) {}
  Result<sys::HttpResponse> roundTrip(sys::Context&, const sys::HttpRequest&) override {
    sys::HttpResponse resp;
    resp.status = status_;
    resp.headers = headers_;
    return resp;
  }

 private:
  int status_;
  sys::Headers headers_;
};

struct Notice {
  std::string state;
  std::string org;
};

}  // namespace

// The first byte picks the status; each line after it is one header value,
// the names taking turns between two spellings of Quarn-Billing and another.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr int kStatuses[] = {200, 204, 402, 403, 500};
  int status = kStatuses[data[0] % std::size(kStatuses)];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  constexpr std::string_view kNames[] = {"Quarn-Billing", "X-Quarn-Billing", "quarn-billing"};
  sys::Headers headers;
  std::optional<std::string_view> first;
  for (size_t i = 0; !rest.empty() || i == 0; ++i) {
    size_t nl = rest.find('\n');
    std::string_view value = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    std::string_view name = kNames[i % std::size(kNames)];
    if (name != "X-Quarn-Billing" && !first) first = value;
    headers.emplace_back(std::string(name), std::string(value));
  }

  std::vector<Notice> notices;
  client::Client c =
      client::New("https://api.example", "token",
                  {client::WithHTTPClient(std::make_shared<OneAnswer>(status, headers)),
                   client::WithBillingNotice([&](std::string state, std::string org) {
                     notices.push_back({std::move(state), std::move(org)});
                   })});
  sys::Context ctx;
  auto req = c.newRequest(ctx, "GET", "/v1/info");
  if (!req) std::abort();
  auto resp = c.send(*req);
  if (resp.has_value() != (status < 300)) std::abort();

  std::string_view value = trimSpace(*first);
  if (notices.size() != (value.empty() ? 0u : 1u)) std::abort();
  if (notices.empty()) return 0;
  const Notice& n = notices.front();
  if (trimSpace(n.state) != n.state || trimSpace(n.org) != n.org) std::abort();
  size_t semi = value.find(';');
  if (semi == std::string_view::npos) {
    if (n.state != value || !n.org.empty()) std::abort();
    return 0;
  }
  if (n.state != trimSpace(value.substr(0, semi))) std::abort();
  // The organisation is what ends the value, after an "org=" that follows
  // the first ";".
  if (!n.org.empty()) {
    std::string_view after = value.substr(semi + 1);
    if (!endsWith(value, n.org) || after.find("org=") == std::string_view::npos) std::abort();
  }
  return 0;
}
