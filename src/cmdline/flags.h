// Flags of one command. Each flag writes into a variable that the caller
// owns, so a command's options record is filled while its flags are parsed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appconfig/duration.h"
#include "base/error.h"

namespace quarn::cmdline {

class Flag {
 public:
  // Reads `value` into the variable; the error text is the reason alone,
  // without the flag's name. `first` is true for the first use of the flag.
  using Setter = std::function<Status(std::string_view value, bool first)>;

  Flag(std::string name, char shorthand, std::string usage, std::string typeWord,
       std::string defaultText, bool zeroDefault, Setter setter);

  const std::string& name() const { return name_; }
  char shorthand() const { return shorthand_; }
  const std::string& usage() const { return usage_; }
  // "string", "int", "duration", "strings", "stringArray"; empty for a boolean.
  const std::string& typeWord() const { return typeWord_; }
  bool isBool() const { return typeWord_.empty(); }
  // The default as help shows it, and whether it is the type's zero value.
  const std::string& defaultText() const { return defaultText_; }
  bool zeroDefault() const { return zeroDefault_; }
  bool changed() const { return changed_; }
  // The values a shell offers when completing this flag; the parser does not
  // check them, the command does.
  const std::vector<std::string>& choices() const { return choices_; }
  void setChoices(std::vector<std::string> values) { choices_ = std::move(values); }

  Status set(std::string_view value);

 private:
  std::string name_;
  char shorthand_;
  std::string usage_;
  std::string typeWord_;
  std::string defaultText_;
  bool zeroDefault_;
  Setter setter_;
  std::vector<std::string> choices_;
  bool changed_ = false;
};

class FlagSet {
 public:
  FlagSet();
  ~FlagSet();
  FlagSet(FlagSet&&) noexcept;
  FlagSet& operator=(FlagSet&&) noexcept;

  // `shorthand` 0 means no short form. Each writes the default into the
  // variable at once. Defining a name or short form twice in one set throws
  // std::logic_error.
  void boolVar(bool* p, std::string name, char shorthand, bool def, std::string usage);
  void stringVar(std::string* p, std::string name, char shorthand, std::string def,
                 std::string usage);
  // A decimal integer: optional sign then digits, 64 bits.
  void intVar(int64_t* p, std::string name, char shorthand, int64_t def, std::string usage);
  // The duration notation, negative values included.
  void durationVar(appconfig::Duration* p, std::string name, char shorthand,
                   appconfig::Duration def, std::string usage);
  // One element per use of the flag, taken whole (type word "stringArray").
  // The first use replaces the default, later uses append.
  void stringArrayVar(std::vector<std::string>* p, std::string name, char shorthand,
                      std::vector<std::string> def, std::string usage);
  // Comma-separated values, CSV quoting allowed (type word "strings").
  // The first use replaces the default, later uses append.
  void stringSliceVar(std::vector<std::string>* p, std::string name, char shorthand,
                      std::vector<std::string> def, std::string usage);

  Flag* lookup(std::string_view name) const;
  Flag* lookupShorthand(char c) const;
  bool changed(std::string_view name) const;
  bool empty() const;
  // Sorted by long name.
  std::vector<const Flag*> sorted() const;
  // The help block of these flags, aligned as one column, without a final
  // line end.
  std::string usages() const;

 private:
  void add(std::unique_ptr<Flag> flag);

  std::vector<std::unique_ptr<Flag>> flags_;
};

// The help lines of `flags` in the given order, aligned as one column, with
// trailing white space removed.
std::string flagUsages(const std::vector<const Flag*>& flags);

}  // namespace quarn::cmdline
