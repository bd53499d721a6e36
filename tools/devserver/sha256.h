// SHA-256, for the digests of secret values and of token secrets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::devserver {

std::array<uint8_t, 32> sha256(std::string_view data);
// Lower-case hexadecimal, 64 digits.
std::string sha256Hex(std::string_view data);

}  // namespace quarn::devserver
