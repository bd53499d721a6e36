// The settings of one server run and the command line that sets them.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace quarn::devserver {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8484;  // 0 picks a free one
  std::string appDomain = "apps.localhost";
  std::string registry = "registry.localhost:5000";
  std::chrono::milliseconds deployDuration{1000};
  std::chrono::milliseconds logInterval{1000};
  // Billing status reads after a card setup until the card counts as saved.
  int billingPolls = 2;
  // Billing state per organisation slug; a slug that is not seeded is created.
  std::map<std::string, std::string> billingStates;
  // One line per request on standard error: method, path and status.
  bool logRequests = false;
  bool help = false;
};

// Reads the arguments after the program name. Errors are for the user.
Result<Options> parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace quarn::devserver
