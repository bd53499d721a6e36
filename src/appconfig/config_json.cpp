#include "appconfig/config_json.h"

#include <string>

namespace quarn::appconfig {

namespace {

template <class T, class Parse>
Status readNotation(const nlohmann::json& v, std::string_view key, std::string_view type,
                    Parse parse, T& out) {
  if (!v.is_string()) return fail(json::typeError(v, key, type));
  Result<T> parsed = parse(v.get_ref<const std::string&>());
  if (!parsed) {
    return fail(parsed.error().wrap("json: field \"" + std::string(key) + "\""));
  }
  out = *parsed;
  return {};
}

}  // namespace

void encodeJSON(json::Writer& w, const Size& size) { w.string(size.str()); }

void encodeJSON(json::Writer& w, const Duration& duration) { w.string(duration.str()); }

Status readValue(const nlohmann::json& v, std::string_view key, Size& out) {
  return readNotation(v, key, "size", ParseSize, out);
}

Status readValue(const nlohmann::json& v, std::string_view key, Duration& out) {
  return readNotation(v, key, "duration", ParseDuration, out);
}

}  // namespace quarn::appconfig
