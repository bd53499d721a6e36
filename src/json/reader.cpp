/*
 * Parses JSON text into a document and moves its values into typed fields, reporting failures as
 * errors instead of exceptions. The readValue overloads test the kind of a value before taking it,
 * because the library's getters throw on a mismatch. They expect member to have filtered out null
 * already, and use the key only to word errors.
 */
#include "json/reader.h"

#include "base/text.h"

namespace quarn::json {

namespace {

std::string_view kindOf(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      return "object";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::null:
      return "null";
    // The library keeps signed, unsigned and floating numbers as separate types; all three end up
    // here.
    default:
      return "number";
  }
}

// The number text as it appeared, for errors about integers.
std::string numberText(const nlohmann::json& v) {
  return v.dump();
}

}  // namespace

Result<nlohmann::json> parse(std::string_view text) {
  if (trimAsciiSpace(text).empty()) return fail(Error::plain("EOF"));
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    // The library counts bytes from 1, and a position past the text means that it ended too early:
    // "{" fails at byte 2 of 1. In {"a":x} it reports byte 6, which becomes offset 5, the x.
    if (e.byte > text.size()) return fail(Error::plain("unexpected EOF"));
    size_t at = e.byte == 0 ? 0 : e.byte - 1;
    return fail(Error::plain("invalid JSON at byte " + std::to_string(at) + ": unexpected " +
                             quote(text.substr(at, 1))));
  } catch (const nlohmann::json::exception& e) {
    // what() starts with the library's own "[json.exception.<id>] " tag.
    std::string_view why = e.what();
    if (size_t tag = why.find("] "); tag != std::string_view::npos) why.remove_prefix(tag + 2);
    return fail(Error::plain("invalid JSON: " + std::string(why)));
  }
}

const nlohmann::json* member(const nlohmann::json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  const nlohmann::json* found = nullptr;
  // An exact key ends the search even when its value is null: in {"ID":7,"id":null}, looking up
  // "id" gives nullptr and not the 7.
  if (auto it = obj.find(key); it != obj.end()) {
    found = &*it;
  } else {
    for (auto item = obj.begin(); item != obj.end(); ++item) {
      if (equalFoldAscii(item.key(), key)) {
        found = &item.value();
        break;
      }
    }
  }
  return found != nullptr && !found->is_null() ? found : nullptr;
}

Error typeError(const nlohmann::json& v, std::string_view key, std::string_view type) {
  std::string target = key.empty() ? "value" : "field \"" + std::string(key) + "\"";
  return Error::plain("json: cannot unmarshal " + std::string(kindOf(v)) + " into " + target +
                      " of type " + std::string(type));
}

Status readValue(const nlohmann::json& v, std::string_view key, std::string& out) {
  if (!v.is_string()) return fail(typeError(v, key, "string"));
  out = v.get_ref<const std::string&>();
  return {};
}

Status readValue(const nlohmann::json& v, std::string_view key, int64_t& out) {
  // is_number_integer is also true for unsigned values, which need the range check below. The
  // parser stores integers without a minus sign as unsigned, so this branch takes the negative
  // ones.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return {};
  }
  // 9223372036854775808 is one above INT64_MAX and is refused here instead of wrapping to a
  // negative number.
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
    out = static_cast<int64_t>(v.get<uint64_t>());
    return {};
  }
  // Besides integers out of range, this catches any number written with a fraction or exponent,
  // even 1.0.
  if (v.is_number()) {
    return fail(Error::plain("json: cannot unmarshal number " + numberText(v) + " into field \"" +
                             std::string(key) + "\" of type integer"));
  }
  return fail(typeError(v, key, "integer"));
}

Status readValue(const nlohmann::json& v, std::string_view key, double& out) {
  if (!v.is_number()) return fail(typeError(v, key, "number"));
  out = v.get<double>();
  return {};
}

Status readValue(const nlohmann::json& v, std::string_view key, bool& out) {
  if (!v.is_boolean()) return fail(typeError(v, key, "boolean"));
  out = v.get<bool>();
  return {};
}

Status readValue(const nlohmann::json& v, std::string_view key, Time& out) {
  if (!v.is_string()) return fail(typeError(v, key, "time"));
  auto t = parseRFC3339(v.get_ref<const std::string&>());
  if (!t) return fail(t.error().wrap("json: field \"" + std::string(key) + "\""));
  out = *t;
  return {};
}

Status readValue(const nlohmann::json& v, std::string_view key,
                 std::map<std::string, std::string>& out) {
  if (!v.is_object()) return fail(typeError(v, key, "map"));
  out.clear();
  for (auto item = v.begin(); item != v.end(); ++item) {
    // The entry is made before the null test, so {"a":null} gives "a" with an empty text instead
    // of no entry.
    std::string& slot = out[item.key()];
    if (item.value().is_null()) continue;
    // Passes on the key of the whole map, so an error names the field and not the entry within it.
    if (auto st = readValue(item.value(), key, slot); !st) return st;
  }
  return {};
}

}  // namespace quarn::json
