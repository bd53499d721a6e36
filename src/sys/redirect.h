// Redirects, followed by the program rather than by an HTTP library, so that
// every system's transport decides alike which request goes where and which
// headers travel with it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sys/http.h"

namespace quarn::sys {

// The most redirects followed for one request.
inline constexpr int kMaxRedirects = 10;

// The next request after an answer with `status` whose Location resolves to
// the absolute URL `location`, or nothing when the answer is the final one
// (no redirect status, or no Location). 301, 302 and 303 turn any method but
// GET and HEAD into a GET without body; 307 and 308 repeat method and body.
// The headers are those of `original`, but credentials (Authorization,
// Cookie) go only to the scheme, host and port that `original` was sent to.
std::optional<HttpRequest> redirectRequest(const HttpRequest& original, const HttpRequest& current,
                                           int status, const std::string& location);

// One request sent as it is: its answer, whatever the status.
using SendOnce = std::function<Result<HttpResponse>(const HttpRequest&)>;

// Sends `req` and the requests its redirects lead to, each checked by
// checkRequest first, and returns the final answer. The body of every
// redirect answer is closed unread. A redirect from https to http is
// refused: it would send the request, body and all, in the clear.
Result<HttpResponse> followRedirects(const HttpRequest& req, const SendOnce& sendOnce);

}  // namespace quarn::sys
