// Flags of one command. Each flag writes into a variable that the caller
// owns, so a command's options record is filled while its flags are parsed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "appconfig/duration.h"
#include "base/error.h"

namespace quarn::cmdline {

class Flag;

class FlagSet {
 public:
  FlagSet();
  ~FlagSet();
  FlagSet(FlagSet&&) noexcept;
  FlagSet& operator=(FlagSet&&) noexcept;

  // `shorthand` 0 means no short form.
  void boolVar(bool* p, std::string name, char shorthand, bool def, std::string usage);
  void stringVar(std::string* p, std::string name, char shorthand, std::string def,
                 std::string usage);
  void intVar(int64_t* p, std::string name, char shorthand, int64_t def, std::string usage);
  // The duration notation, negative values included.
  void durationVar(appconfig::Duration* p, std::string name, char shorthand,
                   appconfig::Duration def, std::string usage);
  // One element per use of the flag, taken whole (type word "stringArray").
  void stringArrayVar(std::vector<std::string>* p, std::string name, char shorthand,
                      std::vector<std::string> def, std::string usage);
  // Comma-separated values, CSV quoting allowed (type word "strings").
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
  std::vector<std::unique_ptr<Flag>> flags_;
};

}  // namespace quarn::cmdline
