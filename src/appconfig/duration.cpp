/*
 * Converts between duration text and a signed count of nanoseconds. Parsing strips the sign, then
 * lets takeGroup() eat one number and unit after another from the front of the view while the
 * magnitudes are summed in an unsigned integer. The sign is applied last, because the lowest
 * int64_t has a magnitude that no positive int64_t can hold. Duration::str() goes the other way
 * and also works on the unsigned magnitude.
 */
#include "appconfig/duration.h"

#include <array>
#include <optional>

#include "base/text.h"

namespace quarn::appconfig {

namespace {

struct Unit {
  std::string_view text;
  uint64_t nanos;
};

// The micro sign U+00B5 and the Greek letter U+03BC look alike but are different bytes, so both
// are listed. str() writes the first.
constexpr std::array<Unit, 8> kUnits{{
    {"ns", 1},
    {"us", Duration::kMicrosecond},
    {"\u00B5s", Duration::kMicrosecond},
    {"\u03BCs", Duration::kMicrosecond},
    {"ms", Duration::kMillisecond},
    {"s", Duration::kSecond},
    {"m", Duration::kMinute},
    {"h", Duration::kHour},
}};

// This is one more than INT64_MAX, so a total that reaches it exactly is valid only behind a minus
// sign. ParseDurationSigned() makes that last distinction.
constexpr uint64_t kMagnitudeLimit = uint64_t{1} << 63;  // |INT64_MIN|

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view takeDigits(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && isDigit(s[n]))
    ++n;
  std::string_view digits = s.substr(0, n);
  s.remove_prefix(n);
  return digits;
}

// The magnitude of one "<number><unit>" group at the front of `s`, consumed.
std::optional<uint64_t> takeGroup(std::string_view& s) {
  std::string_view whole = takeDigits(s);
  std::string_view fraction;
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    fraction = takeDigits(s);
  }
  // Digits may be missing on one side of the point, so "1.s" and ".5s" pass, but not on both.
  if (whole.empty() && fraction.empty()) return std::nullopt;

  size_t unitLen = 0;
  // The unit runs up to the next digit or point, so "1h30m" yields "h" first and "ms" is never
  // read as "m". Without a unit the text is empty and matches no table entry, which is why "30"
  // fails.
  while (unitLen < s.size() && s[unitLen] != '.' && !isDigit(s[unitLen]))
    ++unitLen;
  std::string_view unitText = s.substr(0, unitLen);
  s.remove_prefix(unitLen);
  const Unit* unit = nullptr;
  for (const Unit& u : kUnits) {
    if (u.text == unitText) unit = &u;
  }
  if (unit == nullptr) return std::nullopt;

  uint64_t value = 0;
  for (char c : whole) {
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value) ||
        value > kMagnitudeLimit) {
      return std::nullopt;
    }
  }
  if (__builtin_mul_overflow(value, unit->nanos, &value)) return std::nullopt;
  // floor(unit * 0.d1d2...dk), exactly, from the last digit up: each step
  // keeps only the whole part, which never changes the final floor.
  uint64_t part = 0;
  // For "1.25h" the fraction "25" gives 5 * 3.6e12 / 10 = 1.8e12, then (2 * 3.6e12 + 1.8e12) / 10
  // = 9e11, which is 15 minutes. `part` stays below the unit, so no number of digits can overflow
  // it.
  for (size_t i = fraction.size(); i-- > 0;) {
    part = (static_cast<uint64_t>(fraction[i] - '0') * unit->nanos + part) / 10;
  }
  if (__builtin_add_overflow(value, part, &value) || value > kMagnitudeLimit) return std::nullopt;
  return value;
}

// `digits` decimal places of `value`, without trailing zeros; empty when zero.
std::string fractionText(uint64_t value, int digits) {
  if (value == 0) return "";
  // The fixed width keeps leading zeros: 1050ns leaves a remainder of 50, which becomes "050" and
  // then ".05".
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  text.erase(text.find_last_not_of('0') + 1);
  return "." + text;
}

std::string scaled(uint64_t value, uint64_t unit, int digits, std::string_view suffix) {
  return std::to_string(value / unit) + fractionText(value % unit, digits) + std::string(suffix);
}

}  // namespace

std::string Duration::str() const {
  if (nanos == 0) return "0s";
  uint64_t u = static_cast<uint64_t>(nanos);
  // Negating in unsigned arithmetic also works for INT64_MIN, whose negation would overflow
  // int64_t.
  if (nanos < 0) u = ~u + 1;
  std::string text;
  if (u < static_cast<uint64_t>(kMicrosecond)) {
    text = std::to_string(u) + "ns";
  } else if (u < static_cast<uint64_t>(kMillisecond)) {
    text = scaled(u, kMicrosecond, 3, "\u00B5s");
  } else if (u < static_cast<uint64_t>(kSecond)) {
    text = scaled(u, kMillisecond, 6, "ms");
  } else {
    uint64_t seconds = u / kSecond;
    // Once a larger unit is printed, the smaller ones follow even when zero. 3661.5 seconds gives
    // seconds = 3661, hence "1.5s", 1 minute and 1 hour: "1h1m1.5s".
    std::string secondsText = std::to_string(seconds % 60) + fractionText(u % kSecond, 9) + "s";
    uint64_t minutes = seconds / 60 % 60;
    uint64_t hours = seconds / 3600;
    if (hours > 0) {
      text = std::to_string(hours) + "h" + std::to_string(minutes) + "m" + secondsText;
    } else if (minutes > 0) {
      text = std::to_string(minutes) + "m" + secondsText;
    } else {
      text = secondsText;
    }
  }
  return nanos < 0 ? "-" + text : text;
}

Result<Duration> ParseDurationSigned(std::string_view text) {
  auto bad = [&] { return fail(Error::plain(quote(text) + " is not a duration like 30s or 5m")); };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit, with or without a sign.
  if (s == "0") return Duration{0};
  if (s.empty()) return bad();
  uint64_t total = 0;
  while (!s.empty()) {
    auto group = takeGroup(s);
    if (!group || __builtin_add_overflow(total, *group, &total) || total > kMagnitudeLimit) {
      return bad();
    }
  }
  // For a total of 2^63 the unsigned negation is 2^63 again, which converts to INT64_MIN.
  if (negative) return Duration{static_cast<int64_t>(~total + 1)};
  if (total == kMagnitudeLimit) return bad();
  return Duration{static_cast<int64_t>(total)};
}

Result<Duration> ParseDuration(std::string_view text) {
  auto d = ParseDurationSigned(text);
  // The test is on the value and not on the sign, so "-0s" passes.
  if (d && d->nanos < 0)
    return fail(Error::plain("duration " + quote(text) + " must not be negative"));
  return d;
}

}  // namespace quarn::appconfig
