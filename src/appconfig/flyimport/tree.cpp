/*
 * Reads TOML text into the importer's own Value tree and turns values back into text for messages.
 * parseToml runs the guard, then toml++, and copies the parsed document node by node through
 * convert and convertTable, which call each other for nested tables and arrays. Dates and times
 * become text during that copy, so the rest of the importer needs no toml++ types. valueText and
 * floatText work on the finished tree only.
 */
#include "appconfig/flyimport/tree.h"

#include <toml++/toml.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "appconfig/toml_guard.h"
#include "base/text.h"

namespace quarn::flyimport {

namespace {

std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string dateText(const toml::date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", int{d.year}, int{d.month}, int{d.day});
  return buf;
}

std::string timeText(const toml::time& t) {
  std::string out = twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
  if (t.nanosecond != 0) {
    char buf[16];
    // Padded to nine digits so that the place value survives the trimming: 5000000 ns gives
    // .005000000 and then .005. The loop below ends because a non-zero count has at least one
    // non-zero digit.
    std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanosecond));
    std::string frac = buf;
    while (frac.back() == '0')
      frac.pop_back();
    out += frac;
  }
  return out;
}

std::string dateTimeText(const toml::date_time& dt) {
  std::string out = dateText(dt.date) + "T" + timeText(dt.time);
  // A local date-time has no offset and gets no suffix.
  if (dt.offset) {
    int minutes = dt.offset->minutes;
    if (minutes == 0) return out + "Z";
    out += minutes < 0 ? '-' : '+';
    // The sign is already written. Without abs both the quotient and the remainder of -90 would be
    // negative; with it the result is -01:30.
    minutes = std::abs(minutes);
    out += twoDigits(minutes / 60) + ":" + twoDigits(minutes % 60);
  }
  return out;
}

Value convert(const toml::node& node);

Table convertTable(const toml::table& table) {
  Table out;
  for (auto&& [key, node] : table)
    out.emplace(std::string(key.str()), convert(node));
  return out;
}

Value convert(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return Value{node.as_string()->get()};
    case toml::node_type::integer:
      return Value{int64_t{node.as_integer()->get()}};
    case toml::node_type::floating_point:
      return Value{node.as_floating_point()->get()};
    case toml::node_type::boolean:
      return Value{node.as_boolean()->get()};
    case toml::node_type::date:
      return Value{DateTime{dateText(node.as_date()->get())}};
    case toml::node_type::time:
      return Value{DateTime{timeText(node.as_time()->get())}};
    case toml::node_type::date_time:
      return Value{DateTime{dateTimeText(node.as_date_time()->get())}};
    case toml::node_type::array: {
      Array out;
      for (const toml::node& element : *node.as_array())
        out.push_back(convert(element));
      return Value{std::move(out)};
    }
    case toml::node_type::table:
      return Value{convertTable(*node.as_table())};
    case toml::node_type::none:
      break;
  }
  // Only the type none gets here, which no node of a parsed document has, but a value must be
  // returned.
  return Value{Table{}};
}

}  // namespace

Result<Table> parseToml(std::string_view text) {
  text = withoutByteOrderMark(text);
  // Refuses what the reader cannot take safely before it sees the text.
  if (Status st = appconfig::checkTomlShape(text); !st) return fail(st.error());
  toml::parse_result parsed = toml::parse(text);
  // A syntax error arrives as a value and not as an exception, so it has to be tested before
  // table() is used.
  if (!parsed) {
    const toml::parse_error& e = parsed.error();
    return fail(Error::plain("toml: line " + std::to_string(e.source().begin.line) + ", column " +
                             std::to_string(e.source().begin.column) + ": " +
                             std::string(e.description())));
  }
  return convertTable(parsed.table());
}

std::string floatText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The shortest form of a double has at most 17 digits, and the fixed form is used only for small
  // exponents, so 64 bytes always suffice and the error codes of to_chars need no test.
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string text(buf, sci.ptr);
  // The exponent decides the form: 100000 has exponent 5 and is written out, 1000000 has 6 and
  // stays 1e+06. On the small side 0.0001 is written out and 0.00001 becomes 1e-05.
  int exponent = std::stoi(text.substr(text.find('e') + 1));
  if (exponent < -4 || exponent >= 6) return text;
  auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

std::string valueText(const Value& value) {
  // std::visit needs an overload for each alternative of Value::data, so a new alternative there
  // needs one here.
  struct Visitor {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const { return floatText(d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const DateTime& dt) const { return dt.text; }
    // Elements are joined by spaces without quotes, so the strings "a b" and "c" give [a b c]. The
    // text is for people and cannot be parsed back into the same array.
    std::string operator()(const Array& array) const {
      std::string out = "[";
      for (size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out += ' ';
        out += valueText(array[i]);
      }
      return out + "]";
    }
    std::string operator()(const Table& table) const {
      std::string out = "map[";
      bool first = true;
      for (const auto& [key, element] : table) {
        if (!first) out += ' ';
        first = false;
        out += key + ":" + valueText(element);
      }
      return out + "]";
    }
  };
  return std::visit(Visitor{}, value.data);
}

}  // namespace quarn::flyimport
