// What a transport sends after a redirect answer.
#pragma once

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

}  // namespace quarn::sys
