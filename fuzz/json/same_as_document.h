// The check shared by the targets that decode answers: any bytes decoded in
// one pass must give what decoding their document gives, the same record
// and the same error.
#pragma once

#include <cstdlib>
#include <string_view>

#include "json/codec.h"

namespace quarn::fuzz {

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
  if (!(out == viaDocument)) std::abort();
  if (quarn::json::encode(out) != quarn::json::encode(viaDocument)) std::abort();
  return decoded;
}

}  // namespace quarn::fuzz
