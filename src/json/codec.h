// Whole values to and from JSON text. Records take part through
// encodeJSON(Writer&, const T&) and decodeJSON(const nlohmann::json&, T&)
// declared next to them, and are read in one pass when they also have
// decodeDirect(Scanner&, T&).
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/direct.h"
#include "json/nullable.h"
#include "json/reader.h"
#include "json/writer.h"

namespace quarn::json {

template <class T>
concept EncodableRecord = requires(Writer& w, const T& t) {
  encodeJSON(w, t);
};

void writeValue(Writer& w, std::string_view v);
void writeValue(Writer& w, int64_t v);
void writeValue(Writer& w, double v);
// A template so that pointers and other integers never turn into booleans.
template <std::same_as<bool> B>
void writeValue(Writer& w, B v) {
  w.boolean(v);
}
void writeValue(Writer& w, const Time& v);
// Members in ascending byte order of their keys.
void writeValue(Writer& w, const std::map<std::string, std::string>& v);
template <class T>
void writeValue(Writer& w, const std::vector<T>& v);
template <class C>
void writeValue(Writer& w, const Nullable<C>& v);
// An absent value is null (members left out when absent never get here).
template <class T>
void writeValue(Writer& w, const std::optional<T>& v);
template <EncodableRecord T>
void writeValue(Writer& w, const T& v) {
  encodeJSON(w, v);
}

template <class T>
void writeValue(Writer& w, const std::vector<T>& v) {
  w.beginArray();
  for (const T& item : v)
    writeValue(w, item);
  w.endArray();
}

template <class C>
void writeValue(Writer& w, const Nullable<C>& v) {
  if (v.isNull()) {
    w.null();
  } else {
    writeValue(w, static_cast<const C&>(v));
  }
}

template <class T>
void writeValue(Writer& w, const std::optional<T>& v) {
  if (v) {
    writeValue(w, *v);
  } else {
    w.null();
  }
}

// Compact JSON text of `value`, without a final newline.
template <class T>
std::string encode(const T& value) {
  Writer w;
  writeValue(w, value);
  return w.take();
}

// Reads the JSON text into `out` through a document of the whole text.
template <class T>
Status decodeDocument(std::string_view text, T& out) {
  auto doc = parse(text);
  if (!doc) return fail(doc.error());
  if (doc->is_null()) return {};
  return readValue(*doc, "", out);
}

// Reads the JSON text into `out`; members the text lacks keep their value.
template <class T>
Status decode(std::string_view text, T& out) {
  if constexpr (DirectDecodable<T>) {
    // A direct read may give up half way, and only an empty record can be
    // put back as it was.
    if (out == T{}) {
      if (decodeDirectWhole(text, out)) return {};
      out = T{};
    }
  }
  return decodeDocument(text, out);
}

}  // namespace quarn::json
