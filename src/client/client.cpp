/*
 * Turns an operation into an HTTP exchange with the API server. Building a request joins base URL,
 * path and query, checks them and adds the headers; sending it reports the billing header and
 * turns any status outside 2xx into an error. The generic call chains both, then decodes or
 * discards the answer and closes the body. Options are applied once at construction, and the
 * request methods are const, so they leave the client's settings unchanged.
 */
#include "client/client.h"

#include "base/text.h"
#include "client/error.h"
#include "client/value_reader.h"

namespace quarn::client {

namespace {

// RFC 9110 token characters.
bool isMethodToken(std::string_view method) {
  if (method.empty()) return false;
  for (char c : method) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// A control byte would end the request line early and let the rest of the
// URL act as headers.
bool hasControlByte(std::string_view s) {
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
    // cast keeps UTF-8 text from being rejected.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

// The path of an absolute URL, up to the query; "/" when it has none.
std::string pathOf(std::string_view url) {
  size_t from = 0;
  // Skips the "//" of the scheme, whose slashes would otherwise be taken for the start of the
  // path.
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) from = scheme + 3;
  size_t slash = url.find_first_of("/?#", from);
  if (slash == std::string_view::npos || url[slash] != '/') return "/";
  size_t end = url.find_first_of("?#", slash);
  return std::string(
      url.substr(slash, end == std::string_view::npos ? url.size() - slash : end - slash));
}

// Far above any real answer; one without end stops here.
constexpr size_t kMaxAnswer = size_t{64} << 20;
constexpr char kAnswerTooLarge[] = "answer larger than 64 MiB";

// Reads what nobody asked for, up to the limit of an answer.
quarn::Status drain(sys::HttpBody& body) {
  char buf[16 * 1024];
  for (size_t total = 0;;) {
    auto n = body.read(buf, sizeof buf);
    // A failed read ends the loop like the end of the body, with success, since the content is not
    // needed. Only passing the limit is an error; exactly 64 MiB is still accepted.
    if (!n || *n == 0) return {};
    total += *n;
    if (total > kMaxAnswer) return fail(quarn::Error::plain(kAnswerTooLarge));
  }
}

}  // namespace

void Request::setHeader(std::string_view name, std::string value) {
  std::erase_if(http.headers, [&](const auto& h) { return equalFoldAscii(h.first, name); });
  http.headers.emplace_back(std::string(name), std::move(value));
}

Option WithHTTPClient(std::shared_ptr<sys::HttpTransport> hc) {
  return [hc = std::move(hc)](Client& c) { c.hc_ = hc; };
}

Option WithVersion(std::string_view version) {
  return [ua = "quarn/" + std::string(version)](Client& c) { c.userAgent_ = ua; };
}

Option WithBillingNotice(BillingHook hook) {
  return [hook = std::move(hook)](Client& c) { c.billing_ = hook; };
}

Client New(std::string_view base, std::string token, const std::vector<Option>& options) {
  Client c;
  while (!base.empty() && base.back() == '/')
    base.remove_suffix(1);
  c.base_ = std::string(base);
  c.token_ = std::move(token);
  c.userAgent_ = "quarn/dev";
  c.hc_ = sys::defaultTransport();
  // Options run after the defaults so that they can replace them; of two that set the same field,
  // the later wins.
  for (const auto& opt : options)
    opt(c);
  return c;
}

std::string appPath(std::string_view app, std::initializer_list<std::string_view> segments) {
  // Escaping each part separately keeps a "/" inside a name from adding a path segment.
  std::string path = "/v1/apps/" + escapePathSegment(app);
  for (auto seg : segments)
    path += "/" + escapePathSegment(seg);
  return path;
}

Result<Request> Client::newRequest(sys::Context& ctx, std::string_view method,
                                   std::string_view path, const Query& query,
                                   RequestBody body) const {
  std::string url = base_ + std::string(path);
  if (std::string encoded = encodeQuery(query); !encoded.empty()) url += "?" + encoded;

  Request req;
  // Only a pointer is kept, so ctx must outlive the request.
  req.ctx = &ctx;
  if (body.present()) req.http.body = body.encode();
  if (!isMethodToken(method)) {
    return fail(quarn::Error::plain("building request: invalid method " + quote(method)));
  }
  if (hasControlByte(url)) {
    return fail(quarn::Error::plain("building request: parse " + quote(url) +
                                    ": invalid control character in URL"));
  }
  req.http.method = std::string(method);
  // Has to come before the next line, which moves url away.
  req.urlPath = pathOf(url);
  req.http.url = std::move(url);
  req.http.headers = {
      {"Authorization", "Bearer " + token_},
      {"User-Agent", userAgent_},
      {"Accept", "application/json"},
  };
  if (req.http.body) req.http.headers.emplace_back("Content-Type", "application/json");
  return req;
}

void Client::noticeBilling(const sys::Headers& headers) const {
  if (!billing_) return;
  auto value = sys::headerValue(headers, "Quarn-Billing");
  if (!value) return;
  std::string_view v = trimSpace(*value);
  if (v.empty()) return;
  std::string_view state = v;
  std::string org;
  // "past_due; org=acme" gives state "past_due" and organisation "acme". Without a semicolon the
  // whole value is the state and the organisation stays empty. Everything after "org=" is taken,
  // so it has to come last.
  if (auto semi = v.find(';'); semi != std::string_view::npos) {
    state = v.substr(0, semi);
    std::string_view rest = v.substr(semi + 1);
    if (auto at = rest.find("org="); at != std::string_view::npos) {
      org = std::string(trimSpace(rest.substr(at + 4)));
    }
  }
  billing_(std::string(trimSpace(state)), std::move(org));
}

Result<sys::HttpResponse> Client::send(const Request& req) const {
  auto resp = hc_->roundTrip(*req.ctx, req.http);
  if (!resp) {
    // Whatever the transport made of an aborted request, the reader must be
    // able to tell an interruption from a failure.
    quarn::Error cause = req.ctx->canceled() ? quarn::Error::canceled() : resp.error();
    return fail(cause.wrap("calling " + req.http.method + " " + req.urlPath));
  }
  // Runs before the status is judged, so refused requests report their billing state too.
  noticeBilling(resp->headers);
  if (resp->status >= 200 && resp->status <= 299) return resp;

  client::Error problem;
  if (resp->body) {
    problem = readProblem(resp->status, *resp->body);
    (void)resp->body->close();
  } else {
    problem.status = resp->status;
  }
  return fail(problem.toError());
}

Status Client::call(sys::Context& ctx, std::string_view method, std::string_view path,
                    const Query& query, RequestBody body, AnswerTarget answer) const {
  auto req = newRequest(ctx, method, path, query, body);
  if (!req) return fail(req.error());
  auto resp = send(*req);
  if (!resp) return fail(resp.error());
  // Without a body this is a success and the answer target is left untouched.
  if (!resp->body) return {};

  quarn::Status decoded;
  // A 204 carries no content, so it is drained even when an answer was asked for.
  if (answer.present() && resp->status != 204) {
    ValueReader reader(*resp->body, kMaxAnswer, kAnswerTooLarge);
    auto value = reader.next();
    // The reader succeeded but found no value. The caller wanted one, so an empty body becomes an
    // error here, which also makes the double dereference below valid.
    if (value && !*value) value = fail(quarn::Error::plain("EOF"));
    decoded = value ? answer.decode(**value) : fail(value.error());
  } else {
    decoded = drain(*resp->body);
  }
  quarn::Status result;
  if (!decoded) {
    // A cancelled context takes precedence over the read or decode error it probably caused, as in
    // send.
    quarn::Error cause = ctx.canceled() ? quarn::Error::canceled() : decoded.error();
    result =
        fail(cause.wrap("reading answer from " + std::string(method) + " " + std::string(path)));
  }
  (void)resp->body->close();
  return result;
}

}  // namespace quarn::client
