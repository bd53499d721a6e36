/*
 * Converts a Time to and from nanosecond counts and RFC 3339 text. The instant is kept as seconds
 * rounded down plus nanoseconds counting forward, also before 1970, which is why seconds and days
 * are split with floorDiv. The offset only changes how the text reads: formatRFC3339 adds it to
 * get the local date and clock, and parseRFC3339 subtracts it to return to UTC. The parser walks
 * the text once, with a position that readDigits and expect move ahead.
 */
#include "base/time.h"

#include <chrono>
#include <limits>

namespace quarn {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Plain division rounds toward zero, so one is taken off when there is a remainder and the signs
// differ: floorDiv(-1, 86400) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// `value` must not be negative. The digits come out lowest first, so they wait in buf, which has
// room for the 19 of the largest int64_t. 5 with width 2 gives "05"; a longer value is not cut.
void appendDigits(std::string& out, int64_t value, int width) {
  char buf[20];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = n; i < width; ++i)
    out += '0';
  while (n > 0)
    out += buf[--n];
}

// Reads exactly `width` decimal digits at text[pos].
bool readDigits(std::string_view text, size_t& pos, size_t width, int& out) {
  if (pos + width > text.size()) return false;
  int value = 0;
  for (size_t i = 0; i < width; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Reached only when all digits have passed, so a failed read leaves `pos` and `out` as they
  // were.
  pos += width;
  out = value;
  return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Time Time::fromUnixNanos(int64_t ns) {
  Time t;
  t.unixSeconds = floorDiv(ns, kNanosPerSecond);
  // Since the seconds were rounded down, the rest is not negative: -1 gives second -1 and
  // 999999999 nanoseconds.
  t.nanos = static_cast<int32_t>(ns - t.unixSeconds * kNanosPerSecond);
  t.offsetSeconds = 0;
  return t;
}

int64_t Time::unixNanos() const {
  // Times outside the roughly 584 years that fit are clamped.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t scaled;
  // The sign of the seconds tells which end was passed. The zero time lies about 6.2e19
  // nanoseconds before 1970 and becomes kMin.
  if (__builtin_mul_overflow(unixSeconds, kNanosPerSecond, &scaled))
    return unixSeconds < 0 ? kMin : kMax;
  int64_t total;
  if (__builtin_add_overflow(scaled, static_cast<int64_t>(nanos), &total)) return kMax;
  return total;
}

std::string formatRFC3339(const Time& t) {
  using namespace std::chrono;
  int64_t local = t.unixSeconds + t.offsetSeconds;
  // One second before 1970 in UTC gives day -1 and second 86399 of that day, written as
  // 1969-12-31T23:59:59Z.
  int64_t days = floorDiv(local, kSecondsPerDay);
  int64_t secondOfDay = local - days * kSecondsPerDay;
  year_month_day date{sys_days{std::chrono::days{days}}};

  std::string out;
  out.reserve(35);
  int year = static_cast<int>(date.year());
  if (year < 0) {
    out += '-';
    year = -year;
  }
  appendDigits(out, year, 4);
  out += '-';
  appendDigits(out, static_cast<unsigned>(date.month()), 2);
  out += '-';
  appendDigits(out, static_cast<unsigned>(date.day()), 2);
  out += 'T';
  appendDigits(out, secondOfDay / 3600, 2);
  out += ':';
  appendDigits(out, secondOfDay / 60 % 60, 2);
  out += ':';
  appendDigits(out, secondOfDay % 60, 2);
  if (t.nanos != 0) {
    int32_t frac = t.nanos;
    int digits = 9;
    // Would never end for 0, hence the test above. 500000000 shrinks to 5 with one digit, ".5";
    // 1000000 shrinks to 1 with three digits, ".001".
    while (frac % 10 == 0) {
      frac /= 10;
      --digits;
    }
    out += '.';
    appendDigits(out, frac, digits);
  }
  if (t.offsetSeconds == 0) {
    out += 'Z';
  } else {
    int32_t offset = t.offsetSeconds;
    // The sign is written before the split, because the hour part of -00:30 is 0 and could not
    // carry it.
    out += offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    int32_t minutes = offset / 60;
    appendDigits(out, minutes / 60, 2);
    out += ':';
    appendDigits(out, minutes % 60, 2);
  }
  return out;
}

Result<Time> parseRFC3339(std::string_view text) {
  using namespace std::chrono;
  auto bad = [&](std::string_view why) {
    return fail(Error::plain("parsing time \"" + std::string(text) + "\": " + std::string(why)));
  };
  size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!readDigits(text, pos, 4, y) || !expect(text, pos, '-') || !readDigits(text, pos, 2, mo) ||
      !expect(text, pos, '-') || !readDigits(text, pos, 2, d)) {
    return bad("not an RFC 3339 date");
  }
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't'))
    return bad("missing T between date and time");
  ++pos;
  if (!readDigits(text, pos, 2, h) || !expect(text, pos, ':') || !readDigits(text, pos, 2, mi) ||
      !expect(text, pos, ':') || !readDigits(text, pos, 2, s)) {
    return bad("not an RFC 3339 time of day");
  }
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() knows month lengths and leap years, so 2023-02-29 fails here, and so does month 0.
  if (!date.ok()) return bad("day out of range");
  if (h > 23) return bad("hour out of range");
  if (mi > 59) return bad("minute out of range");
  if (s > 59) return bad("second out of range");

  int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t start = pos;
    // The weight of the next digit in nanoseconds: ".25" adds 200000000 and 50000000. After nine
    // digits it is 0, so later ones add nothing.
    int64_t scale = 100'000'000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits beyond nanoseconds are dropped.
      nanos += static_cast<int32_t>((text[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == start) return bad("missing digits after the decimal point");
  }

  int32_t offset = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    bool negative = text[pos] == '-';
    ++pos;
    int oh = 0, om = 0;
    if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om)) {
      return bad("bad time zone offset");
    }
    if (oh > 23 || om > 59) return bad("time zone offset out of range");
    offset = (oh * 60 + om) * 60;
    if (negative) offset = -offset;
  } else {
    return bad("missing time zone offset");
  }
  if (pos != text.size()) return bad("extra text after the time");

  int64_t days = sys_days{date}.time_since_epoch().count();
  Time t;
  // 12:00 at +02:00 has an offset of 7200 and becomes 10:00 in UTC.
  t.unixSeconds = days * kSecondsPerDay + h * 3600 + mi * 60 + s - offset;
  t.nanos = nanos;
  t.offsetSeconds = offset;
  return t;
}

}  // namespace quarn
