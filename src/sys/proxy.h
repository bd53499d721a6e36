// Which proxy a request goes through, by the variables HTTPS_PROXY,
// HTTP_PROXY and NO_PROXY (each also in lower case, the upper-case name
// taking precedence), so that every system's transport decides alike.
#pragma once

#include <string>
#include <string_view>

#include "sys/config_dir.h"

namespace quarn::sys {

// The proxy URL for a request to `url`, or empty for a direct connection.
// Requests to the loopback interface never use a proxy. NO_PROXY is a
// comma-separated list of "*", host names (which also match their
// subdomains; a leading "." matches only those), IP addresses and IPv4
// networks such as 10.0.0.0/8, each optionally with ":port".
std::string proxyForUrl(std::string_view url, const EnvLookup& getenv);

}  // namespace quarn::sys
