/*
 * Defines flags that write into variables owned by the caller, reads their values and lays out
 * their help text. Each of the Var methods stores the default at once, then wraps the variable's
 * pointer in a setter and hands the new Flag to add. Parsing later reaches that setter through
 * Flag::set, so the variable must still exist then. The default is also kept as text, which
 * flagUsages prints unless it is the type's zero value.
 */
#include "cmdline/flags.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "cmdline/csv.h"

namespace quarn::cmdline {

namespace {

Error notAWholeNumber(std::string_view value) {
  return Error::plain(quote(value) + " is not a whole number");
}

// Only these spellings count; others, such as "yes", "tRUE" or an empty value, are errors.
Result<bool> parseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") {
    return false;
  }
  return fail(Error::plain(quote(s) + " is not true or false"));
}

// Decimal only: no base prefixes, no underscores. The digits are read as an
// unsigned 64-bit number first, so an overflow of that wins over a bad
// character further on; the sign's range is checked at the end.
Result<int64_t> parseInt(std::string_view s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return fail(notAWholeNumber(s));
  auto outOfRange = [&] { return fail(Error::plain(quote(s) + " does not fit in 64 bits")); };
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return fail(notAWholeNumber(s));
    auto d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. The maximum ends in
    // 5: with n = 1844674407370955161, a next digit of 5 passes, while 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (n > (kMax - d) / 10) return outOfRange();
    n = n * 10 + d;
  }
  // The magnitude 2^63, which is 9223372036854775808, is allowed only with a minus sign.
  constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
  if (!negative) {
    if (n >= kMinMagnitude) return outOfRange();
    return static_cast<int64_t>(n);
  }
  if (n > kMinMagnitude) return outOfRange();
  // This magnitude has no positive int64_t counterpart to negate, so the minimum is returned
  // directly.
  if (n == kMinMagnitude) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(n);
}

// Values are quoted as a CSV record would be: a and b,c give [a,"b,c"], and an empty list gives
// [].
std::string listText(const std::vector<std::string>& values) {
  return "[" + writeCsvRecord(values) + "]";
}

// The help text of one flag line: its usage with continuation lines indented
// to the text column, then a non-zero default.
std::string lineText(const Flag& f, size_t column) {
  std::string text;
  for (char c : f.usage()) {
    text += c;
    if (c == '\n') text.append(column, ' ');
  }
  if (!f.zeroDefault()) {
    // Quotes mark where a string default starts and ends; other types are shown bare.
    if (f.typeWord() == "string") {
      text += " (default " + quote(f.defaultText()) + ")";
    } else {
      text += " (default " + f.defaultText() + ")";
    }
  }
  return text;
}

std::string_view trimRightSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

}  // namespace

Flag::Flag(std::string name, char shorthand, std::string usage, std::string typeWord,
           std::string defaultText, bool zeroDefault, Setter setter)
    : name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      typeWord_(std::move(typeWord)),
      defaultText_(std::move(defaultText)),
      zeroDefault_(zeroDefault),
      setter_(std::move(setter)) {}

Status Flag::set(std::string_view value) {
  // The setter learns whether this is the first successful use. `changed_` is set only afterwards,
  // so after a failed first use the next one still counts as first and a list flag still replaces
  // its default.
  if (auto s = setter_(value, !changed_); !s) return s;
  changed_ = true;
  return {};
}

FlagSet::FlagSet() = default;
FlagSet::~FlagSet() = default;
FlagSet::FlagSet(FlagSet&&) noexcept = default;
FlagSet& FlagSet::operator=(FlagSet&&) noexcept = default;

void FlagSet::add(std::unique_ptr<Flag> flag) {
  // Names must be unique within one set only. The same name in two sets is allowed, and FlagScope
  // then picks by order.
  if (lookup(flag->name()) != nullptr) throw std::logic_error("flag redefined: " + flag->name());
  if (flag->shorthand() != 0 && lookupShorthand(flag->shorthand()) != nullptr) {
    throw std::logic_error("shorthand redefined: " + std::string(1, flag->shorthand()));
  }
  // The set holds pointers, so a Flag* from lookup stays valid when more flags are added.
  flags_.push_back(std::move(flag));
}

void FlagSet::boolVar(bool* p, std::string name, char shorthand, bool def, std::string usage) {
  *p = def;
  // Each use overwrites the last, so the second parameter is ignored. A value that does not parse
  // leaves the variable as it was.
  auto setter = [p](std::string_view v, bool) -> Status {
    auto b = parseBool(v);
    if (!b) return fail(b.error());
    *p = *b;
    return {};
  };
  // The empty type word is what makes isBool true, and so keeps the parser from taking the next
  // argument as a value.
  add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), "",
                             def ? "true" : "false", !def, std::move(setter)));
}

void FlagSet::stringVar(std::string* p, std::string name, char shorthand, std::string def,
                        std::string usage) {
  *p = def;
  auto setter = [p](std::string_view v, bool) -> Status {
    *p = std::string(v);
    return {};
  };
  // Read before the call below, because `def` is moved there and arguments are evaluated in no
  // fixed order.
  bool zero = def.empty();
  add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), "string", std::move(def),
                             zero, std::move(setter)));
}

void FlagSet::intVar(int64_t* p, std::string name, char shorthand, int64_t def, std::string usage) {
  *p = def;
  auto setter = [p](std::string_view v, bool) -> Status {
    auto n = parseInt(v);
    if (!n) return fail(n.error());
    *p = *n;
    return {};
  };
  add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), "int",
                             std::to_string(def), def == 0, std::move(setter)));
}

void FlagSet::durationVar(appconfig::Duration* p, std::string name, char shorthand,
                          appconfig::Duration def, std::string usage) {
  *p = def;
  auto setter = [p](std::string_view v, bool) -> Status {
    auto d = appconfig::ParseDurationSigned(v);
    if (!d) return fail(d.error());
    *p = *d;
    return {};
  };
  add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), "duration", def.str(),
                             def.nanos == 0, std::move(setter)));
}

void FlagSet::stringArrayVar(std::vector<std::string>* p, std::string name, char shorthand,
                             std::vector<std::string> def, std::string usage) {
  *p = def;
  auto setter = [p](std::string_view v, bool first) -> Status {
    // Drops the default on the first use. Commas have no meaning here: "a,b" is added as one
    // element.
    if (first) p->clear();
    p->emplace_back(v);
    return {};
  };
  add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), "stringArray",
                             listText(def), def.empty(), std::move(setter)));
}

void FlagSet::stringSliceVar(std::vector<std::string>* p, std::string name, char shorthand,
                             std::vector<std::string> def, std::string usage) {
  *p = def;
  auto setter = [p](std::string_view v, bool first) -> Status {
    std::vector<std::string> values;
    // readCsvRecord reports "EOF" for empty text, so an empty value is handled apart: it adds
    // nothing, and on the first use it still clears the default.
    if (!v.empty()) {
      auto record = readCsvRecord(v);
      if (!record) return fail(record.error());
      values = std::move(*record);
    }
    // Clearing waits until the value has been read, so a malformed one leaves the list untouched.
    if (first) p->clear();
    p->insert(p->end(), values.begin(), values.end());
    return {};
  };
  add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), "strings", listText(def),
                             def.empty(), std::move(setter)));
}

Flag* FlagSet::lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name() == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::lookupShorthand(char c) const {
  // Flags without a short form store 0, so a search for 0 would otherwise find the first of them.
  if (c == 0) return nullptr;
  for (const auto& f : flags_) {
    if (f->shorthand() == c) return f.get();
  }
  return nullptr;
}

// A name that is not in this set gives false, not an error.
bool FlagSet::changed(std::string_view name) const {
  const Flag* f = lookup(name);
  return f != nullptr && f->changed();
}

bool FlagSet::empty() const {
  return flags_.empty();
}

// The pointers are borrowed from the set and must not outlive its flags.
std::vector<const Flag*> FlagSet::sorted() const {
  std::vector<const Flag*> out;
  for (const auto& f : flags_)
    out.push_back(f.get());
  std::ranges::sort(out, {}, &Flag::name);
  return out;
}

std::string FlagSet::usages() const {
  return flagUsages(sorted());
}

// Works in two passes, because the text column depends on the longest prefix. "  -o, --out string"
// is 18 wide and "      --all" is 11, so the second gets 10 spaces and both texts start after 21
// characters.
std::string flagUsages(const std::vector<const Flag*>& flags) {
  std::vector<std::string> prefixes;
  size_t longest = 0;
  for (const Flag* f : flags) {
    // Without a short form, six spaces stand in for "  -o, ", so the long names line up.
    std::string prefix = f->shorthand() != 0
                             ? "  -" + std::string(1, f->shorthand()) + ", --" + f->name()
                             : "      --" + f->name();
    if (!f->isBool()) prefix += " " + f->typeWord();
    longest = std::max(longest, prefix.size());
    prefixes.push_back(std::move(prefix));
  }
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    out += prefixes[i];
    out.append(longest - prefixes[i].size() + 3, ' ');
    // The same width is passed on, so that later lines of a usage text start under its first line.
    out += lineText(*flags[i], longest + 3);
    out += '\n';
  }
  // Takes off the last line end, and also the padding of a final flag with no text. An empty list
  // gives an empty string.
  return std::string(trimRightSpace(out));
}

}  // namespace quarn::cmdline
