// What a route answers: a status and a JSON body, or a problem.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "json/codec.h"

namespace quarn::devserver {

struct Reply {
  int status = 200;
  std::string body;  // empty for 204
  std::string contentType = "application/json";
};

template <class T>
Reply ok(const T& record, int status = 200) {
  return Reply{status, json::encode(record)};
}

inline Reply noContent() {
  return Reply{204, "", ""};
}

// One broken rule of a request, and where in the request it is
// ("body.name", "query.lines"; may be empty).
struct Violation {
  std::string message;
  std::string location;
};

// A problem answer: status, the standard title of the status, detail and
// the broken rules.
Reply problem(int status, std::string detail, const std::vector<Violation>& errors = {});

// A 422 for the rules a request broke; the detail sums them up.
Reply invalid(std::vector<Violation> errors);

}  // namespace quarn::devserver
