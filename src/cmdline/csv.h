// The first record of a comma-separated text: fields split on commas, a
// field that starts with a double quote may hold commas, line ends and
// doubled quotes. Errors read like "parse error on line 1, column 2: bare \"
// in non-quoted-field".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quarn::cmdline {

Result<std::vector<std::string>> readCsvRecord(std::string_view text);

// The fields joined by commas, quoting those that need it; the inverse of
// readCsvRecord for help texts.
std::string writeCsvRecord(const std::vector<std::string>& fields);

}  // namespace quarn::cmdline
