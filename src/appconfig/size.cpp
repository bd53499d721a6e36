/*
 * Turns size text into a byte count and back through one table of units. Parsing first removes
 * spaces, case and an ib ending, then reads bare digits as megabytes, and otherwise looks for a
 * suffix in kUnits and then in kLetters. A product that overflows is reported as a bad size
 * instead of wrapping.
 */
#include "appconfig/size.h"

#include <array>

#include "base/text.h"

namespace quarn::appconfig {

namespace {

struct Unit {
  std::string_view text;
  int64_t bytes;
};

// Order matters: str() takes the first unit that fits, so larger ones come first, and b must
// follow the others because they end in b too.
constexpr std::array<Unit, 4> kUnits{{
    {"gb", Size::kGB},
    {"mb", Size::kMB},
    {"kb", Size::kKB},
    {"b", 1},
}};

constexpr std::array<Unit, 3> kLetters{{
    {"g", Size::kGB},
    {"m", Size::kMB},
    {"k", Size::kKB},
}};

enum class Try { Matched, NoMatch, Overflow };

// Reads `number` followed by `unit` when `s` ends with the unit.
Try tryUnit(std::string_view s, const Unit& unit, int64_t& out) {
  if (!endsWith(s, unit.text)) return Try::NoMatch;
  auto n = parseDecimal(s.substr(0, s.size() - unit.text.size()));
  if (!n || *n < 0) return Try::NoMatch;
  if (__builtin_mul_overflow(*n, unit.bytes, &out)) return Try::Overflow;
  return Try::Matched;
}

}  // namespace

std::string Size::str() const {
  for (const Unit& unit : kUnits) {
    // Without the size test zero, which every unit divides, would print as 0gb instead of 0b.
    if (unit.bytes > 1 && bytes >= unit.bytes && bytes % unit.bytes == 0) {
      return std::to_string(bytes / unit.bytes) + std::string(unit.text);
    }
  }
  return std::to_string(bytes) + "b";
}

Result<Size> ParseSize(std::string_view text) {
  auto bad = [&] { return fail(Error::plain(quote(text) + " is not a size like 256mb or 1gb")); };

  std::string s;
  for (char c : trimSpace(text)) {
    if (c != ' ') s += c;
  }
  s = asciiLower(s);
  // 256MiB is 256mib by now and becomes 256m, which kLetters reads as megabytes.
  if (s.size() >= 2 && endsWith(s, "ib")) s.resize(s.size() - 2);

  if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos) {
    auto n = parseDecimal(s);
    int64_t bytes = 0;
    if (!n || __builtin_mul_overflow(*n, Size::kMB, &bytes)) return bad();
    return Size{bytes};
  }

  int64_t bytes = 0;
  for (const Unit& unit : kUnits) {
    if (!endsWith(s, unit.text)) continue;
    Try t = tryUnit(s, unit, bytes);
    if (t == Try::Matched) return Size{bytes};
    if (t == Try::Overflow) return bad();
    break;
  }
  for (const Unit& letter : kLetters) {
    Try t = tryUnit(s, letter, bytes);
    if (t == Try::Matched) return Size{bytes};
    if (t == Try::Overflow) return bad();
  }
  return bad();
}

}  // namespace quarn::appconfig
