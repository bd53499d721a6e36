// Random texts for ids and token secrets, drawn from std::random_device.
#pragma once

#include <string>
#include <string_view>

namespace quarn::devserver {

// `n` random lower-case hexadecimal digits.
std::string randomHex(size_t n);
// "quarn_<kind>_" and 32 random characters of [A-Za-z0-9].
std::string newTokenSecret(std::string_view kind);

}  // namespace quarn::devserver
