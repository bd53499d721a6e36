// The generic tree that fly.toml is read into. Nothing of Fly's schema is
// used while parsing; the importer takes keys out of these tables one by one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace quarn::flyimport {

struct Value;
using Array = std::vector<Value>;
// Keys in ascending byte order, which is the order every report uses.
using Table = std::map<std::string, Value>;

// A TOML date, time or date-time, kept as its text form: RFC 3339 as TOML
// writes it ("1979-05-27", "07:32:00.5", "1979-05-27T07:32:00Z",
// "1979-05-27T07:32:00-07:00", a local date-time without an offset), the
// fraction of seconds without trailing zeros and "Z" for a zero offset.
struct DateTime {
  std::string text;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct Value {
  std::variant<std::string, int64_t, double, bool, DateTime, Array, Table> data;

  const std::string* string() const { return std::get_if<std::string>(&data); }
  const int64_t* integer() const { return std::get_if<int64_t>(&data); }
  const bool* boolean() const { return std::get_if<bool>(&data); }
  const Array* array() const { return std::get_if<Array>(&data); }
  Table* table() { return std::get_if<Table>(&data); }
  const Table* table() const { return std::get_if<Table>(&data); }
};

// Parses TOML 1.0. The error text is the reader's message, "toml: " first.
Result<Table> parseToml(std::string_view text);

// The text form of a value in messages, env and build args: strings
// unquoted, floats shortest ("1e+06", "0.0001", "+Inf"), arrays "[a b]",
// tables "map[k:v]" in key order.
std::string valueText(const Value& value);
std::string floatText(double value);

}  // namespace quarn::flyimport
