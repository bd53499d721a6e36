// Where a URL reference (a redirect's Location) points, seen from the URL of
// the request that received it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::sys {

// The absolute URL that `ref` names relative to the absolute URL `base`,
// without a fragment, with "." and ".." segments resolved and non-ASCII bytes
// percent-encoded. Nothing when `ref` holds a space or a control byte, or
// `base` is no absolute URL.
std::optional<std::string> resolveReference(std::string_view base, std::string_view ref);

}  // namespace quarn::sys
