// Any chain of redirects: every request sent is one the transport may send,
// credentials stay with the server they were meant for, https never falls
// back to http, and the chain ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "sys/origin.h"
#include "sys/redirect.h"
#include "sys/request_check.h"

namespace {

using namespace quarn;

bool hasHeader(const sys::HttpRequest& req, std::string_view name) {
  return sys::headerValue(req.headers, name).has_value();
}

bool isScheme(const std::string& url, std::string_view scheme) {
  auto origin = sys::originOf(url);
  return origin && origin->scheme == scheme;
}

}  // namespace

// Lines: the URL of the request, then one answer per line: its first byte
// picks the status, the rest is its Location. The first byte of the input
// picks the method and whether the request has a body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> lines;
  for (;;) {
    size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }

  constexpr std::string_view kMethods[] = {"GET", "POST", "HEAD", "PUT", "DELETE", "PATCH"};
  sys::HttpRequest req;
  req.method = std::string(kMethods[data[0] % std::size(kMethods)]);
  req.url = std::string(lines[0]);
  req.headers = {{"Authorization", "Bearer t"}, {"Cookie", "c=1"}, {"User-Agent", "quarn/dev"}};
  if (data[0] & 0x80) {
    req.body = "{}";
    req.headers.emplace_back("Content-Type", "application/json");
  }
  auto original = sys::originOf(req.url);

  constexpr int kStatuses[] = {200, 301, 302, 303, 307, 308, 304, 300, 404};
  std::vector<sys::HttpRequest> sent;
  auto result =
      sys::followRedirects(req, [&](const sys::HttpRequest& r) -> Result<sys::HttpResponse> {
        sent.push_back(r);
        size_t i = sent.size();
        sys::HttpResponse resp;
        if (i >= lines.size() || lines[i].empty()) {
          resp.status = 200;
          return resp;
        }
        resp.status = kStatuses[static_cast<unsigned char>(lines[i][0]) % std::size(kStatuses)];
        resp.headers = {{"Location", std::string(lines[i].substr(1))}};
        return resp;
      });

  if (sent.size() > sys::kMaxRedirects + 1) std::abort();
  if (sent.empty() && result) std::abort();
  bool wasHttps = false;
  for (size_t i = 0; i < sent.size(); ++i) {
    const sys::HttpRequest& r = sent[i];
    if (!sys::checkRequest(r)) std::abort();
    if (wasHttps && isScheme(r.url, "http")) std::abort();
    wasHttps = wasHttps || isScheme(r.url, "https");
    bool sameServer = original && sys::originOf(r.url) == original;
    if (!sameServer && (hasHeader(r, "Authorization") || hasHeader(r, "Cookie"))) std::abort();
    if (r.body.has_value() != hasHeader(r, "Content-Type")) std::abort();
    if (i == 0) continue;
    const sys::HttpRequest& prev = sent[i - 1];
    // Only a repeat keeps a body, and a GET or HEAD never gains one.
    if (r.body && (r.method != prev.method || r.body != prev.body)) std::abort();
    if ((r.method == "GET" || r.method == "HEAD") && r.body && !prev.body) std::abort();
    if (r.method != prev.method && r.method != "GET" && r.method != "HEAD") std::abort();
    if (prev.method == "HEAD" && r.method != "HEAD") std::abort();
  }
  return 0;
}
