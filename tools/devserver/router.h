// From HTTP to handlers: every request under /v1 is checked for its bearer
// token, handled with the store locked, and answered with JSON or a problem.
// Answers about an organisation with an unpaid invoice carry Quarn-Billing.
#pragma once

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

#include "reply.h"
#include "state.h"

namespace quarn::devserver {

struct Call {
  const httplib::Request& req;
  Store& store;      // locked for the whole call
  api::Token token;  // the caller's, as it was when the call began
  Clock::time_point now;
  // The organisation the answer is about; the token's own when left empty.
  std::string aboutOrg;

  // Path capture i, counted from 1.
  std::string param(size_t i) const { return req.matches[i].str(); }
  std::optional<std::string> query(const std::string& key) const;
  const api::Token& caller() const { return token; }
};

// Reads the JSON request body into `out`; a problem when it cannot.
template <class T>
std::optional<Reply> readBody(const Call& call, T& out) {
  if (auto st = json::decode(call.req.body, out); !st) {
    return problem(400, "reading the request body: " + st.error().text());
  }
  return std::nullopt;
}

// A handler may also answer with a stream (the log feed); it is started
// after the store is unlocked.
struct Outcome {
  Reply reply;
  std::function<bool(httplib::DataSink&)> stream;
};

class Router {
 public:
  using Handler = std::function<Reply(Call&)>;
  using StreamHandler = std::function<Outcome(Call&)>;

  Router(httplib::Server& http, Store& store);

  void get(const std::string& pattern, Handler h);
  void post(const std::string& pattern, Handler h);
  void patch(const std::string& pattern, Handler h);
  void del(const std::string& pattern, Handler h);
  void stream(const std::string& pattern, StreamHandler h);
  // An HTML page outside the API, without a token.
  void page(const std::string& pattern, std::function<std::string(const httplib::Request&)> h);

 private:
  httplib::Server::Handler wrap(StreamHandler h);

  httplib::Server& http_;
  Store& store_;
};

}  // namespace quarn::devserver
