// Decimal integers as the notations read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::appconfig {

// An optional sign then one or more digits, fitting 64 bits; nothing else.
std::optional<int64_t> parseSignedDecimal(std::string_view s);

}  // namespace quarn::appconfig
