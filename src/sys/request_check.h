// What every transport refuses to send, because it could not send it as
// given: a scheme other than http and https, and header fields that would
// change form on the wire or smuggle in further header lines.
#pragma once

#include "base/error.h"
#include "sys/http.h"

namespace quarn::sys {

Status checkRequest(const HttpRequest& req);

}  // namespace quarn::sys
