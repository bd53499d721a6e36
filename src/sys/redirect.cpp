/*
 * Sends a request and follows its redirects in a loop: each hop is checked, sent, and its answer
 * turned into the next request until none follows. Method and body come from the latest hop, so a
 * POST that became a GET stays one through a later 307. Headers are filtered afresh from the first
 * request at each hop.
 */
#include "sys/redirect.h"

#include <algorithm>

#include "base/text.h"
#include "sys/origin.h"
#include "sys/request_check.h"
#include "sys/url_reference.h"

namespace quarn::sys {

namespace {

bool isOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  std::string lower = asciiLower(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

bool isHttps(const std::string& url) {
  auto origin = originOf(url);
  return origin && origin->scheme == "https";
}

bool isHttp(const std::string& url) {
  auto origin = originOf(url);
  return origin && origin->scheme == "http";
}

}  // namespace

std::optional<HttpRequest> redirectRequest(const HttpRequest& original, const HttpRequest& current,
                                           int status, const std::string& location) {
  if (location.empty()) return std::nullopt;
  HttpRequest next;
  next.url = location;
  switch (status) {
    case 301:
    case 302:
    case 303:
      next.method = current.method == "HEAD" ? "HEAD" : "GET";
      break;
    case 307:
    case 308:
      next.method = current.method;
      next.body = current.body;
      break;
    default:
      return std::nullopt;
  }

  // Compared with the first request, not the previous hop: a chain from a to b and back to a
  // carries the credentials again on its last step.
  auto from = originOf(original.url);
  auto to = originOf(location);
  bool sameServer = from && to && *from == *to;
  for (const auto& header : original.headers) {
    if (!sameServer && isOneOf(header.first, {"authorization", "cookie", "cookie2"})) continue;
    // Without a body these headers would describe content that is no longer sent.
    if (!next.body && isOneOf(header.first, {"content-type", "content-length"})) continue;
    next.headers.push_back(header);
  }
  return next;
}

Result<HttpResponse> followRedirects(const HttpRequest& req, const SendOnce& sendOnce) {
  HttpRequest current = req;
  for (int redirects = 0;; ++redirects) {
    Status valid = checkRequest(current);
    if (!valid) return fail(valid.error());
    auto response = sendOnce(current);
    if (!response) return response;

    std::string location;
    if (auto value = headerValue(response->headers, "Location"); value && !value->empty()) {
      // A Location that cannot be resolved becomes empty, which redirectRequest takes as no
      // redirect, so the caller gets this answer itself.
      location = resolveReference(current.url, *value).value_or("");
    }
    auto next = redirectRequest(req, current, response->status, location);
    if (!next) return response;
    if (response->body) (void)response->body->close();
    // With a limit of 10, up to eleven requests are sent; a redirect in the eleventh answer is the
    // error.
    if (redirects == kMaxRedirects) {
      return fail(Error::plain("stopped after " + std::to_string(kMaxRedirects) + " redirects"));
    }
    if (isHttps(current.url) && isHttp(next->url)) {
      return fail(Error::plain("refusing to follow a redirect from https to http"));
    }
    current = std::move(*next);
  }
}

}  // namespace quarn::sys
