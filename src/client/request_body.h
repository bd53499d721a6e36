// What the generic request sends and where it puts the answer: any record the
// JSON codec knows, passed by address (nullptr for none).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/codec.h"

namespace quarn::client {

class RequestBody {
 public:
  RequestBody() = default;
  RequestBody(std::nullptr_t) {}
  template <class T>
  RequestBody(const T* record) : record_(record), encode_(record ? &encodeRecord<T> : nullptr) {}

  bool present() const { return encode_ != nullptr; }
  // Compact JSON; the codec has a text for every value, so this cannot fail.
  std::string encode() const { return encode_(record_); }

 private:
  template <class T>
  static std::string encodeRecord(const void* record) {
    return json::encode(*static_cast<const T*>(record));
  }

  const void* record_ = nullptr;
  std::string (*encode_)(const void*) = nullptr;
};

class AnswerTarget {
 public:
  AnswerTarget() = default;
  AnswerTarget(std::nullptr_t) {}
  template <class T>
  AnswerTarget(T* record) : record_(record), decode_(record ? &decodeRecord<T> : nullptr) {}

  bool present() const { return decode_ != nullptr; }
  // Reads one JSON value into the record.
  Status decode(std::string_view text) const { return decode_(record_, text); }

 private:
  template <class T>
  static Status decodeRecord(void* record, std::string_view text) {
    return json::decode(text, *static_cast<T*>(record));
  }

  void* record_ = nullptr;
  Status (*decode_)(void*, std::string_view) = nullptr;
};

}  // namespace quarn::client
