/*
 * Connects httplib's routes to the API's handlers. Each API route is registered through `wrap`,
 * which checks the bearer token, runs the handler under the store's lock and sends its answer;
 * plain handlers are first adapted to the streaming form so that one path serves both. Pages skip
 * all of this. The error handler fills in answers that no handler wrote.
 */
#include "router.h"

#include "access.h"

namespace quarn::devserver {

std::optional<std::string> Call::query(const std::string& key) const {
  // An absent parameter gives nullopt and "?org=" an empty string, so callers can tell the two
  // apart.
  if (!req.has_param(key)) return std::nullopt;
  return req.get_param_value(key);
}

namespace {

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  // HTTP requires a 401 to name the authentication scheme it expects.
  if (reply.status == 401) res.set_header("WWW-Authenticate", "Bearer");
  if (reply.status != 204) res.set_content(reply.body, reply.contentType);
}

Router::StreamHandler plain(Router::Handler h) {
  // The null stream is what tells `wrap` to send the reply as an ordinary body.
  return [h = std::move(h)](Call& call) { return Outcome{h(call), nullptr}; };
}

}  // namespace

Router::Router(httplib::Server& http, Store& store) : http_(http), store_(store) {
  // Called for every status from 400 on; only answers without a body of
  // their own (no route matched) get a problem here.
  http_.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // Problems sent by handlers arrive here too; their body marks them as finished and they
        // must stay as they are.
        if (!res.body.empty() || res.is_chunked_content_provider_) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        std::string detail = res.status == 404   ? "no route for " + req.method + " " + req.path
                             : res.status == 413 ? "the request body is larger than 8 MiB"
                                                 : "the request could not be handled";
        send(res, problem(res.status, detail));
        return httplib::Server::HandlerResponse::Handled;
      }));
}

void Router::get(const std::string& pattern, Handler h) {
  http_.Get(pattern, wrap(plain(std::move(h))));
}
void Router::post(const std::string& pattern, Handler h) {
  http_.Post(pattern, wrap(plain(std::move(h))));
}
void Router::patch(const std::string& pattern, Handler h) {
  http_.Patch(pattern, wrap(plain(std::move(h))));
}
void Router::del(const std::string& pattern, Handler h) {
  http_.Delete(pattern, wrap(plain(std::move(h))));
}
void Router::stream(const std::string& pattern, StreamHandler h) {
  http_.Get(pattern, wrap(std::move(h)));
}

void Router::page(const std::string& pattern,
                  std::function<std::string(const httplib::Request&)> h) {
  http_.Get(pattern, [h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    res.set_content(h(req), "text/html; charset=utf-8");
  });
}

httplib::Server::Handler Router::wrap(StreamHandler h) {
  // The router only lives while routes are added; the store outlives them.
  return [&store = store_, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    Outcome answer;
    {
      // The lock covers the clock step, the token checks, the handler and the billing header. It
      // is released before a stream starts, so a stream callback that reads the store has to lock
      // it itself.
      std::lock_guard lock(store.mu);
      auto now = Clock::now();
      // Brings the store up to `now` before anything is read; the same instant goes into the Call,
      // so one request sees one time.
      store.advance(now);
      std::string auth = req.get_header_value("Authorization");
      if (auth.empty()) {
        send(res,
             problem(401, "missing bearer token: send the header Authorization: Bearer <token>"));
        return;
      }
      if (!auth.starts_with("Bearer ")) {
        send(res, problem(401, "the Authorization header must be Bearer and a token"));
        return;
      }
      // 7 is the length of "Bearer ".
      TokenEntry* token = store.tokenBySecret(auth.substr(7));
      if (token == nullptr) {
        send(res, problem(401, "unknown or revoked token"));
        return;
      }
      // A token is already expired at the exact instant of expiresAt; one without expiresAt does
      // not expire.
      if (token->token.expiresAt &&
          toTime(now).unixNanos() >= token->token.expiresAt->unixNanos()) {
        send(res, problem(401, "token " + token->token.id + " has expired"));
        return;
      }
      token->token.lastUsedAt = toTime(now);
      // The Call copies the token because a handler may erase entries from store.tokens, as
      // deleting an app does. After the handler has run, use call.token and not the pointer.
      Call call{req, store, token->token, now, ""};
      answer = h(call);
      const std::string& slug = call.aboutOrg.empty() ? call.token.org : call.aboutOrg;
      // Looked up after the handler, so the header shows the billing state the request left
      // behind. Problems returned by handlers carry it too.
      if (OrgEntry* org = store.org(slug); org && unpaidState(org->org.billingState)) {
        res.set_header("Quarn-Billing", org->org.billingState + "; org=" + org->org.slug);
      }
    }
    if (answer.stream) {
      // Only the status and content type of the reply are used for a stream; its body is not sent.
      res.status = answer.reply.status;
      res.set_chunked_content_provider(
          answer.reply.contentType, [stream = std::move(answer.stream)](
                                        size_t, httplib::DataSink& sink) { return stream(sink); });
      return;
    }
    send(res, answer.reply);
  };
}

}  // namespace quarn::devserver
