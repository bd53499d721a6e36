// The check shared by the targets that decode answers: any bytes decoded in
// one pass must give what decoding their document gives, the same record
// and the same error.
#pragma once

#include <cstdlib>
#include <string_view>

#include "json/codec.h"

namespace quarn::fuzz {

template <class T>
void sameRecord(const T& viaDecode, const T& viaDocument) {
  if (!(viaDecode == viaDocument)) std::abort();
  if (quarn::json::encode(viaDecode) != quarn::json::encode(viaDocument)) std::abort();
}

// Decodes `text` both ways into `out`; aborts when they differ.
template <class T>
quarn::Status sameAsDocument(std::string_view text, T& out) {
  quarn::Status decoded = quarn::json::decode(text, out);
  T viaDocument;
  quarn::Status fromDocument = quarn::json::decodeDocument(text, viaDocument);
  if (decoded.has_value() != fromDocument.has_value()) std::abort();
  if (!decoded) {
    if (decoded.error().text() != fromDocument.error().text()) std::abort();
    return decoded;
  }
  sameRecord(out, viaDocument);
  return decoded;
}

// The same for many record types at once, with the document of `text`
// parsed once for all of them: what json::decodeDocument does after its
// parse, then the one-pass read, which must give the same or give up.
template <class T>
quarn::Status sameAsParsed(std::string_view text, const quarn::Result<nlohmann::json>& doc,
                           T& out) {
  out = T{};
  quarn::Status fromDocument;
  if (!doc) {
    fromDocument = quarn::fail(doc.error());
  } else if (!doc->is_null()) {
    fromDocument = quarn::json::readValue(*doc, "", out);
  }
  if constexpr (quarn::json::DirectDecodable<T>) {
    T viaDirect;
    if (quarn::json::decodeDirectWhole(text, viaDirect)) {
      if (!fromDocument) std::abort();
      sameRecord(viaDirect, out);
    }
  }
  return fromDocument;
}

}  // namespace quarn::fuzz
