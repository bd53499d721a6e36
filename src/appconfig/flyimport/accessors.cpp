/*
 * Reads typed values out of parsed tables for the section rules. Accessors go through take(),
 * which removes the key before its type is looked at, so a value of the wrong type is warned about
 * once and does not come up again as unknown. A missing key stays silent. leftovers() therefore
 * has to be the last call on a table, once the rules have taken what they know.
 */
#include <fmt/format.h>

#include "appconfig/flyimport/importer.h"
#include "base/text.h"

namespace quarn::flyimport {

using appconfig::Duration;

namespace {

std::optional<Value> take(Table& t, std::string_view key) {
  auto it = t.find(std::string(key));
  if (it == t.end()) return std::nullopt;
  // Moved out before the erase, which destroys the element together with its value.
  Value value = std::move(it->second);
  t.erase(it);
  return value;
}

// Seconds beyond this do not fit the nanosecond count of a Duration.
constexpr int64_t kMaxSeconds = INT64_MAX / Duration::kSecond;

// The upper bound keeps the multiplication within int64_t: 9223372036 seconds fit and one more
// does not. Zero is accepted.
Result<Duration> seconds(int64_t n) {
  if (n < 0) return fail(Error::plain(fmt::format("{} is negative", n)));
  if (n > kMaxSeconds) {
    return fail(Error::plain(fmt::format("{} seconds is too long for a duration", n)));
  }
  return Duration{n * Duration::kSecond};
}

}  // namespace

std::string keyPath(std::string_view prefix, std::string_view key) {
  if (prefix.empty()) return std::string(key);
  return std::string(prefix) + "." + std::string(key);
}

appconfig::StringMap stringMap(const Table& t) {
  appconfig::StringMap out;
  for (const auto& [key, value] : t)
    out.emplace(key, valueText(value));
  return out;
}

Result<Duration> flyDuration(const Value& value) {
  if (const int64_t* n = value.integer()) return seconds(*n);
  if (const std::string* s = value.string()) {
    std::string_view rest = trimSpace(*s);
    // Plain numbers are tried first because ParseDuration() refuses a number without a unit,
    // except zero. So "30" is 30 seconds and "5m" goes on to the notation. A negative string also
    // goes on, and fails there.
    if (auto n = parseDecimal(rest); n && *n >= 0) return seconds(*n);
    return appconfig::ParseDuration(rest);
  }
  return fail(Error::plain(fmt::format("{} is not a duration like 30s", valueText(value))));
}

void FlyImporter::typeWarning(std::string_view path, std::string_view word) {
  warn(fmt::format("{} should be {} and was dropped", path, word));
}

// Only a wrong type counts as unusable. An empty string is returned as a value, so a caller that
// needs text must test for it.
std::optional<std::string> FlyImporter::str(Table& t, std::string_view key, std::string_view path) {
  std::optional<Value> value = take(t, key);
  if (!value) return std::nullopt;
  if (const std::string* s = value->string()) return *s;
  typeWarning(path, "a string");
  return std::nullopt;
}

std::optional<int64_t> FlyImporter::integer(Table& t, std::string_view key, std::string_view path) {
  std::optional<Value> value = take(t, key);
  if (!value) return std::nullopt;
  if (const int64_t* n = value->integer()) return *n;
  typeWarning(path, "a whole number");
  return std::nullopt;
}

std::optional<bool> FlyImporter::boolean(Table& t, std::string_view key, std::string_view path) {
  std::optional<Value> value = take(t, key);
  if (!value) return std::nullopt;
  if (const bool* b = value->boolean()) return *b;
  typeWarning(path, "true or false");
  return std::nullopt;
}

std::optional<Table> FlyImporter::table(Table& t, std::string_view key, std::string_view path) {
  std::optional<Value> value = take(t, key);
  if (!value) return std::nullopt;
  // The contents are moved into the result, so the caller owns a table separate from `t`. Unknown
  // keys inside it are reported only if the caller runs leftovers() on it too.
  if (Table* found = value->table()) return std::move(*found);
  typeWarning(path, "a table");
  return std::nullopt;
}

// Accepts both a single [key] table and a [[key]] array. An element that is not a table costs one
// warning and is skipped, so indexes into the result count the kept entries.
std::vector<Table> FlyImporter::tables(Table& t, std::string_view key, std::string_view path) {
  std::optional<Value> value = take(t, key);
  std::vector<Table> out;
  if (!value) return out;
  if (Table* single = value->table()) {
    out.push_back(std::move(*single));
    return out;
  }
  auto* array = std::get_if<Array>(&value->data);
  if (!array) {
    typeWarning(path, "a table");
    return out;
  }
  for (Value& element : *array) {
    if (Table* entry = element.table()) {
      out.push_back(std::move(*entry));
    } else {
      typeWarning(path, "a table");
    }
  }
  return out;
}

std::optional<Duration> FlyImporter::duration(Table& t, std::string_view key,
                                              std::string_view path) {
  std::optional<Value> value = take(t, key);
  if (!value) return std::nullopt;
  Result<Duration> d = flyDuration(*value);
  if (!d) {
    warn(fmt::format("{} was dropped. {}", path, d.error().text()));
    return std::nullopt;
  }
  return *d;
}

// A lone string counts as a list of one. Otherwise it is all or nothing: one element that is not a
// string discards the whole list.
std::vector<std::string> FlyImporter::stringList(const Value& value, std::string_view path) {
  if (const std::string* s = value.string()) return {*s};
  std::vector<std::string> out;
  if (const Array* array = value.array()) {
    for (const Value& element : *array) {
      const std::string* s = element.string();
      if (!s) {
        out.clear();
        break;
      }
      out.push_back(*s);
    }
    // After a bad element `out` is empty while the array is not, so the sizes differ and the
    // warning follows. An empty array gives 0 == 0 and returns an empty list without a warning.
    if (out.size() == array->size()) return out;
  }
  typeWarning(path, "a list of strings");
  return {};
}

void FlyImporter::unsupported(Table& t, std::string_view prefix,
                              std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    // Presence alone decides, whatever the type of the value.
    if (take(t, key))
      warn(fmt::format("{} is not supported yet and was dropped", keyPath(prefix, key)));
  }
}

void FlyImporter::dropped(Table& t, std::string_view key, std::string message) {
  if (take(t, key)) warn(std::move(message));
}

void FlyImporter::leftovers(Table& t, std::string_view prefix) {
  for (const auto& entry : t)
    warn(fmt::format("unknown key {} was ignored", keyPath(prefix, entry.first)));
  // Emptying the table keeps a second call from reporting the same keys again.
  t.clear();
}

}  // namespace quarn::flyimport
