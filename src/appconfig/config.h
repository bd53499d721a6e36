// The app configuration record, as quarn.toml and the API's JSON carry it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "appconfig/duration.h"
#include "appconfig/size.h"

namespace quarn::appconfig {

using StringMap = std::map<std::string, std::string>;  // sorted by byte order

struct Build {
  std::string dockerfile;
  std::string context;
  StringMap args;
  friend bool operator==(const Build&, const Build&) = default;
};

struct Check {
  std::string path;
  Duration interval;
  Duration timeout;
  Duration gracePeriod;
  friend bool operator==(const Check&, const Check&) = default;
};

// The optional keeps "no check" apart from a check whose members are all empty: Decode makes it
// present even for an empty [http.check] table.
struct HTTP {
  int64_t port = 0;
  bool forceHttps = false;
  std::vector<std::string> domains;
  std::optional<Check> check;
  friend bool operator==(const HTTP&, const HTTP&) = default;
};

struct Mount {
  std::string source;
  std::string destination;
  Size initialSize;
  friend bool operator==(const Mount&, const Mount&) = default;
};

// The zero count is what stands before anything is read. JSON decoding applies no defaults, so
// after it a 0 can also mean that the member was missing.
struct Scale {
  int64_t count = 0;
  Size memory;
  friend bool operator==(const Scale&, const Scale&) = default;
};

struct Deploy {
  std::string strategy;
  Duration waitTimeout;
  friend bool operator==(const Deploy&, const Deploy&) = default;
};

struct Stop {
  std::string signal;
  Duration timeout;
  friend bool operator==(const Stop&, const Stop&) = default;
};

struct Compat {
  bool fly = false;
  friend bool operator==(const Compat&, const Compat&) = default;
};

// build and http can be absent; the other sections are plain members and exist even when the file
// has no such table. The defaulted comparison goes through the nested records too, so a new member
// takes part in equality without further code.
struct Config {
  std::string app;
  std::string org;
  std::optional<Build> build;
  std::vector<std::string> command;
  StringMap env;
  std::optional<HTTP> http;
  std::vector<Mount> mounts;
  Scale scale;
  Deploy deploy;
  Stop stop;
  Compat compat;
  friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace quarn::appconfig
