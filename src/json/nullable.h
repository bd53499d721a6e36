// A list or map that also knows whether it was there at all. An empty one
// that was never set (or was missing from an answer) is written as null; one
// that was given, even empty, is written as [] or {}.
#pragma once

#include <initializer_list>
#include <utility>

namespace quarn::json {

template <class C>
class Nullable : public C {
 public:
  Nullable() = default;
  Nullable(C value) : C(std::move(value)), present_(true) {}
  Nullable(std::initializer_list<typename C::value_type> init) : C(init), present_(true) {}

  bool isNull() const { return !present_ && this->empty(); }
  void markPresent() { present_ = true; }

  friend bool operator==(const Nullable& a, const Nullable& b) {
    return a.isNull() == b.isNull() && static_cast<const C&>(a) == static_cast<const C&>(b);
  }

 private:
  bool present_ = false;
};

}  // namespace quarn::json
