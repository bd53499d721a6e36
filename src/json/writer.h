// Compact JSON text, built front to back. Commas between members and
// elements are written automatically; the caller only says what comes next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace quarn::json {

class Writer {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The member name; the next call writes its value.
  void key(std::string_view name);

  void string(std::string_view s);
  void integer(int64_t v);
  // A value that is not finite has no JSON form and is written as null.
  void number(double v);
  void boolean(bool v);
  void null();
  void time(const Time& t);

  // The text so far; the writer starts over empty.
  std::string take();

 private:
  void beforeValue();

  std::string out_;
  // One entry per open object or array: whether it has a member yet.
  std::vector<bool> hasMember_;
  bool afterKey_ = false;
};

// Appends `s` as a JSON string literal, quotes included.
void appendString(std::string& out, std::string_view s);
// Appends the shortest text that reads back as `v`.
void appendNumber(std::string& out, double v);

}  // namespace quarn::json
