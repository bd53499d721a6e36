// An API that answers every request at once from a fixed table, so that
// whole command lines run without a network: a plausible record for each
// route the commands call, or, for the whole run, one kind of failure.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "sys/http.h"

namespace quarn::fuzzing {

enum class Answers {
  Records,       // 200 with the route's record
  Setbacks,      // the same, but deployments fail and no card is confirmed
  Problems,      // 422 with a problem body
  ServerErrors,  // 502 with a page of text
  Truncated,     // 200 with the first half of the route's record
  Unreachable,   // no answer: the transport fails
};

class CannedApi : public sys::HttpTransport {
 public:
  // Applies to every request until the next reset. `billingNotice` adds the
  // header of an organisation with an unpaid invoice to every answer.
  void reset(Answers answers, bool billingNotice) {
    answers_ = answers;
    billingNotice_ = billingNotice;
  }

  Result<sys::HttpResponse> roundTrip(sys::Context& ctx, const sys::HttpRequest& req) override;

 private:
  Answers answers_ = Answers::Records;
  bool billingNotice_ = false;
};

// The body that `method` on `url` gets, and its status (404 with a problem
// body for a route no command calls).
struct CannedAnswer {
  int status;
  std::string body;
};
CannedAnswer recordFor(std::string_view method, std::string_view url, bool setbacks);

}  // namespace quarn::fuzzing
