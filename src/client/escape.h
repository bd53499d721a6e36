// The two ways a text is put into a request URL: as one path segment and as
// a form-encoded query.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::client {

// Key to values; keys are written in sorted order, values in the given order.
using Query = std::map<std::string, std::vector<std::string>>;

// Every byte outside letters, digits and -_.~$&+:=@ becomes %XX, so that a
// "/" or "?" in a name cannot change which resource is addressed.
std::string escapePathSegment(std::string_view s);

// key=value pairs joined by "&", a space as "+", other bytes outside letters,
// digits and -_.~ as %XX.
std::string encodeQuery(const Query& query);

}  // namespace quarn::client
