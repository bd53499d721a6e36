/*
 * Defines the writeValue overloads that are not templates: each hands its value to the matching
 * Writer call, and the map one writes an object.
 */
#include "json/codec.h"

namespace quarn::json {

void writeValue(Writer& w, std::string_view v) {
  w.string(v);
}
void writeValue(Writer& w, int64_t v) {
  w.integer(v);
}
void writeValue(Writer& w, double v) {
  w.number(v);
}
void writeValue(Writer& w, const Time& v) {
  w.time(v);
}

void writeValue(Writer& w, const std::map<std::string, std::string>& v) {
  w.beginObject();
  for (const auto& [key, value] : v) {
    w.key(key);
    w.string(value);
  }
  w.endObject();
}

}  // namespace quarn::json
