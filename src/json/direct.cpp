#include "json/direct.h"

namespace quarn::json {

bool readDirect(Scanner& in, std::string& out) {
  return in.readString(out);
}

bool readDirect(Scanner& in, int64_t& out) {
  return in.readInt64(out);
}

bool readDirect(Scanner& in, double& out) {
  return in.readDouble(out);
}

bool readDirect(Scanner& in, bool& out) {
  return in.readBool(out);
}

bool readDirect(Scanner& in, Time& out) {
  std::string_view text;
  if (!in.readPlainString(text)) return false;
  auto t = parseRFC3339(text);
  if (!t) return false;
  out = *t;
  return true;
}

bool readDirect(Scanner& in, std::map<std::string, std::string>& out) {
  if (!in.consume('{')) return false;
  out.clear();
  if (in.consume('}')) return true;
  std::string key;
  for (;;) {
    if (!in.readString(key) || !in.consume(':')) return false;
    // A repeated key takes the last value, a null one the empty text.
    std::string& slot = out[key];
    if (in.peek() == 'n') {
      if (!in.readNull()) return false;
      slot.clear();
    } else if (!in.readString(slot)) {
      return false;
    }
    if (!in.consume(',')) return in.consume('}');
  }
}

}  // namespace quarn::json
