/*
 * Walks an argument list, sets the flags it finds and collects the remaining arguments. parseFlags
 * hands each flag to parseLong or parseShort, which find it through the FlagScope and store its
 * value with setFlag. The index of the next argument is passed by reference, so a consumed value
 * is not seen again as an argument. firstWord makes the same walk without setting anything, so its
 * rules for which flags take the next argument must stay in step with the two parsers.
 */
#include "cmdline/flag_parser.h"

#include "base/text.h"

namespace quarn::cmdline {

namespace {

// A flag group's character in single quotes, escaped like a Go rune literal;
// a byte above 0x7F stands for the code point of the same number.
std::string quoteShorthand(char c) {
  // Plain char may be signed, which would make a byte such as 0xE9 negative and break the
  // comparisons and table lookups below.
  auto b = static_cast<unsigned char>(c);
  switch (c) {
    case '\'':
      return R"('\'')";
    case '\\':
      return R"('\\')";
    case '\a':
      return R"('\a')";
    case '\b':
      return R"('\b')";
    case '\f':
      return R"('\f')";
    case '\n':
      return R"('\n')";
    case '\r':
      return R"('\r')";
    case '\t':
      return R"('\t')";
    case '\v':
      return R"('\v')";
    default:
      break;
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = "'";
  // Control characters without a short escape get two hex digits: 0x1B gives '\x1b'.
  if (b < 0x20 || b == 0x7F) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  } else if (b < 0x80) {
    out += c;
  } else if (b <= 0xA0 || b == 0xAD) {
    out += "\\u00";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  } else {
    appendUtf8(out, b);
  }
  return out + "'";
}

std::string flagDisplayName(const Flag& f) {
  if (f.shorthand() != 0) return "-" + std::string(1, f.shorthand()) + ", --" + f.name();
  return "--" + f.name();
}

// The setter's error gives only the reason; the value and the flag's display name are added here,
// for long and short forms alike.
Status setFlag(Flag& f, std::string_view value) {
  if (auto s = f.set(value); !s) {
    return fail(Error::plain("invalid argument " + quote(value) + " for " +
                             quote(flagDisplayName(f)) + " flag: " + s.error().text()));
  }
  return {};
}

// "--name", "--name=value" or "--name value"; `next` is the index of the
// argument after this one and moves past a consumed value.
Status parseLong(const FlagScope& scope, const std::string& arg,
                 const std::vector<std::string>& args, size_t& next) {
  std::string_view body = std::string_view(arg).substr(2);
  // This refuses "---x" and "--=x". A bare "--" does not come this far from parseFlags, which
  // handles it first.
  if (body.empty() || body.front() == '-' || body.front() == '=') {
    return fail(Error::plain("bad flag syntax: " + arg));
  }
  // Only the first "=" separates: "--a=b=c" gives `a` the value "b=c", and "--a=" gives it an
  // empty value.
  size_t eq = body.find('=');
  std::string_view name = body.substr(0, eq);
  Flag* f = scope.lookup(name);
  if (f == nullptr) return fail(Error::plain("unknown flag: --" + std::string(name)));
  if (eq != std::string_view::npos) return setFlag(*f, body.substr(eq + 1));
  // A boolean does not take the next argument. In "--all false" the flag becomes true and "false"
  // stays positional; "--all=false" is the way to turn it off.
  if (f->isBool()) return setFlag(*f, "true");
  // The next argument is taken as it is, even when it starts with "-" or is "--".
  if (next < args.size()) return setFlag(*f, args[next++]);
  return fail(Error::plain("flag needs an argument: " + arg));
}

// "-abc": booleans grouped, then at most one flag with a value, which is the
// rest of the group ("-fvalue", "-f=value") or the next argument.
Status parseShort(const FlagScope& scope, const std::string& arg,
                  const std::vector<std::string>& args, size_t& next) {
  std::string_view group = std::string_view(arg).substr(1);
  while (!group.empty()) {
    char c = group.front();
    Flag* f = scope.lookupShorthand(c);
    if (f == nullptr) {
      // The message shows the group from the unknown character on. Booleans before it in the group
      // have already been set.
      return fail(Error::plain("unknown shorthand flag: " + quoteShorthand(c) + " in -" +
                               std::string(group)));
    }
    std::string_view rest = group.substr(1);
    // At least one character must follow the "=". With "-f=" alone, a flag that takes a value gets
    // "=" itself as the value.
    if (rest.size() > 1 && rest.front() == '=') return setFlag(*f, rest.substr(1));
    if (f->isBool()) {
      if (auto s = setFlag(*f, "true"); !s) return s;
      // The rest of the group is read as further flags: with `v` boolean and `n` an integer,
      // "-vn5" sets `v` and then gives `n` the value 5.
      group = rest;
      continue;
    }
    if (!rest.empty()) return setFlag(*f, rest);
    if (next < args.size()) return setFlag(*f, args[next++]);
    return fail(Error::plain("flag needs an argument: " + quoteShorthand(c) + " in -" +
                             std::string(group)));
  }
  return {};
}

// A lone "-" and an empty argument are not flags and stay positional.
bool isFlagLike(const std::string& arg) {
  return arg.size() > 1 && arg.front() == '-';
}

}  // namespace

Flag* FlagScope::lookup(std::string_view name) const {
  // The first set that has the name wins, so the order given to the constructor decides which flag
  // hides another.
  for (const FlagSet* set : sets_) {
    if (Flag* f = set->lookup(name)) return f;
  }
  return nullptr;
}

Flag* FlagScope::lookupShorthand(char c) const {
  for (const FlagSet* set : sets_) {
    if (Flag* f = set->lookupShorthand(c)) return f;
  }
  return nullptr;
}

Result<std::vector<std::string>> parseFlags(const FlagScope& scope,
                                            const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i++];
    if (!isFlagLike(arg)) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      // `i` is already past the "--", so the marker itself is dropped and what follows is copied
      // unread.
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                        args.end());
      break;
    }
    // isFlagLike has ensured a second character. The first error ends the walk, but flags set
    // before it keep their new values.
    Status s = arg[1] == '-' ? parseLong(scope, arg, args, i) : parseShort(scope, arg, args, i);
    if (!s) return fail(s.error());
  }
  return positional;
}

std::optional<size_t> firstWord(const FlagScope& scope, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return std::nullopt;
    if (arg.empty() || arg == "-") continue;
    if (arg.front() != '-') return i;
    if (arg[1] == '-') {
      if (arg.find('=') != std::string::npos) continue;
      const Flag* f = scope.lookup(std::string_view(arg).substr(2));
      // Skips the flag's value. With a string flag `out`, {"--out", "x", "list"} gives index 2. An
      // unknown flag is taken to have no value, so the word after it can be the result.
      if (f != nullptr && !f->isBool()) ++i;
      continue;
    }
    // A short group consumes the next argument only when its last flag
    // takes a value and nothing follows it in the group.
    std::string_view group = std::string_view(arg).substr(1);
    while (!group.empty()) {
      const Flag* f = scope.lookupShorthand(group.front());
      if (f == nullptr) break;
      std::string_view rest = group.substr(1);
      // As in parseShort, the text after "=" is the value, so the next argument is not consumed.
      if (rest.size() > 1 && rest.front() == '=') break;
      if (!f->isBool()) {
        if (rest.empty()) ++i;
        break;
      }
      group = rest;
    }
  }
  return std::nullopt;
}

}  // namespace quarn::cmdline
