#include "json/direct.h"

#include <algorithm>
#include <cstring>

namespace quarn::json {

namespace {

// The times of one answer or feed mostly share their date and second, so the
// second of the last UTC time read is kept with its text up to the seconds.
constexpr size_t kUpToSeconds = std::string_view("2026-12-15T13:41:59").size();
struct LastSecond {
  char text[kUpToSeconds] = {};
  int64_t unixSeconds = 0;
  bool known = false;
};
thread_local LastSecond lastSecond;

bool utcShape(std::string_view text) {
  if (text.size() <= kUpToSeconds) return false;
  char after = text[kUpToSeconds];
  return after == '.' || after == 'Z' || after == 'z';
}

// A UTC time in the last second read: its fraction is all that is left to
// read, the way parseRFC3339 reads it.
bool inLastSecond(std::string_view text, Time& out) {
  if (!lastSecond.known || !utcShape(text) ||
      std::memcmp(text.data(), lastSecond.text, kUpToSeconds) != 0) {
    return false;
  }
  size_t pos = kUpToSeconds;
  int32_t nanos = 0;
  if (text[pos] == '.') {
    // Digits beyond nanoseconds are dropped.
    static constexpr int32_t kScale[] = {1'000'000'000, 100'000'000, 10'000'000, 1'000'000, 100'000,
                                         10'000,        1'000,       100,        10,        1};
    size_t start = ++pos;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      if (pos - start < 9) nanos = nanos * 10 + (text[pos] - '0');
    }
    if (pos == start) return false;
    nanos *= kScale[std::min<size_t>(pos - start, 9)];
  }
  if (pos + 1 != text.size() || (text[pos] != 'Z' && text[pos] != 'z')) return false;
  out = Time{lastSecond.unixSeconds, nanos, 0};
  return true;
}

}  // namespace

bool readDirect(Scanner& in, Time& out) {
  std::string_view text;
  if (!in.readPlainString(text)) return false;
  if (inLastSecond(text, out)) return true;
  auto t = parseRFC3339(text);
  if (!t) return false;
  out = *t;
  if (t->offsetSeconds == 0 && utcShape(text)) {
    std::memcpy(lastSecond.text, text.data(), kUpToSeconds);
    lastSecond.unixSeconds = t->unixSeconds;
    lastSecond.known = true;
  }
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
