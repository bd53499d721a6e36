// What every API record shares: how lists and maps are held, and the one
// encodeJSON/decodeJSON/decodeDirect that serves every record with a field
// list.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/fields.h"

namespace quarn::api {

using json::field;
using json::Omit;

// A list or map member without a mark: written as null when the answer
// lacked it (or it was never set), as [] or {} when it was there but empty.
template <class T>
using List = json::Nullable<std::vector<T>>;
using TextMap = json::Nullable<std::map<std::string, std::string>>;

template <json::Described T>
void encodeJSON(json::Writer& w, const T& record) {
  json::encodeFields(w, record);
}

template <json::Described T>
Status decodeJSON(const nlohmann::json& obj, T& record) {
  return json::decodeFields(obj, record);
}

template <json::Described T>
bool decodeDirect(json::Scanner& in, T& record) {
  return json::decodeFieldsDirect(in, record);
}

}  // namespace quarn::api
