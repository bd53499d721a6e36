// Reading JSON answers into records. Keys match members exactly or, failing
// that, without regard to ASCII letter case; a missing or null member leaves
// the field as it is; members nobody asked for are ignored.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "json/nullable.h"

namespace quarn::json {

// One JSON value, with nothing but white space around it. An empty text
// gives the error "EOF".
Result<nlohmann::json> parse(std::string_view text);

// The member `key` of an object, or nullptr when it is missing or null.
const nlohmann::json* member(const nlohmann::json& obj, std::string_view key);

// "json: cannot unmarshal <kind of v> into field "<key>" of type <type>";
// an empty key names the whole value.
Error typeError(const nlohmann::json& v, std::string_view key, std::string_view type);

// A record is anything with a decodeJSON found next to it.
template <class T>
concept DecodableRecord = requires(const nlohmann::json& j, T& t) {
  { decodeJSON(j, t) } -> std::same_as<Status>;
};

// readValue reads a non-null value; `key` only names it in errors.
Status readValue(const nlohmann::json& v, std::string_view key, std::string& out);
Status readValue(const nlohmann::json& v, std::string_view key, int64_t& out);
Status readValue(const nlohmann::json& v, std::string_view key, double& out);
Status readValue(const nlohmann::json& v, std::string_view key, bool& out);
Status readValue(const nlohmann::json& v, std::string_view key, Time& out);
Status readValue(const nlohmann::json& v, std::string_view key,
                 std::map<std::string, std::string>& out);
template <class T>
Status readValue(const nlohmann::json& v, std::string_view key, std::vector<T>& out);
template <class C>
Status readValue(const nlohmann::json& v, std::string_view key, Nullable<C>& out);
template <class T>
Status readValue(const nlohmann::json& v, std::string_view key, std::optional<T>& out);
template <DecodableRecord T>
Status readValue(const nlohmann::json& v, std::string_view key, T& out);

// Reads member `key` of `obj` into `out`; a missing member changes nothing.
template <class T>
Status read(const nlohmann::json& obj, std::string_view key, T& out) {
  const nlohmann::json* v = member(obj, key);
  if (v == nullptr) return {};
  return readValue(*v, key, out);
}

template <class T>
Status readValue(const nlohmann::json& v, std::string_view key, std::vector<T>& out) {
  if (!v.is_array()) return fail(typeError(v, key, "list"));
  out.clear();
  out.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i].is_null()) continue;
    if (auto st = readValue(v[i], key, out[i]); !st) return st;
  }
  return {};
}

template <class C>
Status readValue(const nlohmann::json& v, std::string_view key, Nullable<C>& out) {
  if (auto st = readValue(v, key, static_cast<C&>(out)); !st) return st;
  out.markPresent();
  return {};
}

template <class T>
Status readValue(const nlohmann::json& v, std::string_view key, std::optional<T>& out) {
  if (!out) out.emplace();
  return readValue(v, key, *out);
}

template <DecodableRecord T>
Status readValue(const nlohmann::json& v, std::string_view key, T& out) {
  if (!v.is_object()) return fail(typeError(v, key, "object"));
  return decodeJSON(v, out);
}

}  // namespace quarn::json
