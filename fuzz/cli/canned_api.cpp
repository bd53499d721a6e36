/*
 * Answers HTTP requests from a fixed route table without opening a connection. A request's URL is
 * cut into path segments and compared with the patterns of the table, and the first route that
 * fits gives the status and the body. Bodies are kept with a mark where a time stamp belongs,
 * which is filled in on a copy when the route is picked. The transport chooses between these
 * records and a fixed failure by the mode set in the last reset, then adds headers and wraps the
 * text in a body that is read in pieces.
 */
#include "canned_api.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace quarn::fuzzing {

namespace {

// The quotes belong to the value, so a record writes the mark bare: "created_at":~ becomes a
// complete JSON string.
constexpr std::string_view kStamp = R"("2026-03-01T10:00:00Z")";

// Owns its text, so it can outlive the request and the answer it was made from. The read position
// never passes the end of the text, which keeps the subtraction in read from wrapping around.
class TextBody : public sys::HttpBody {
 public:
  explicit TextBody(std::string text) : text_(std::move(text)) {}

  // Returns the number of bytes copied, and 0 once the text is used up. With a large buffer, a
  // body of 1,500 bytes comes as 700, 700, 100 and then 0, so a reader has to join pieces that
  // break in the middle of a record.
  Result<size_t> read(char* buf, size_t n) override {
    // A few bytes at a time, as a network would hand them out.
    size_t len = std::min({n, text_.size() - at_, size_t{700}});
    std::memcpy(buf, text_.data() + at_, len);
    at_ += len;
    return len;
  }
  Status close() override {
    // Moving to the end makes a read after close return 0, and closing twice changes nothing.
    at_ = text_.size();
    return {};
  }

 private:
  std::string text_;
  size_t at_ = 0;
};

// Gives at least one part, since the rest after the last slash is added even when empty: "a//b"
// gives "a", "" and "b", and "" gives one empty part. The parts are views into the caller's text,
// which must outlive them.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    path.remove_prefix(slash + 1);
  }
}

// The segments of the path after the host and before the query.
std::vector<std::string_view> segments(std::string_view url) {
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    size_t slash = url.find('/');
    url.remove_prefix(slash == std::string_view::npos ? url.size() : slash);
  }
  url = url.substr(0, url.find('?'));
  // Without this, split would put an empty segment in front and no pattern would have the right
  // number of segments.
  if (url.starts_with('/')) url.remove_prefix(1);
  return split(url);
}

// "v1/orgs/*/billing": the segments, "*" matching any one.
bool matches(const std::vector<std::string_view>& parts, std::string_view pattern) {
  std::vector<std::string_view> want = split(pattern);
  if (want.size() != parts.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != "*" && want[i] != parts[i]) return false;
  }
  return true;
}

// Replaces each tilde wherever it stands, so a record cannot use that character for anything else.
std::string withStamps(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '~') {
      out += kStamp;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Records, with ~ for a time stamp.
constexpr std::string_view kOrg =
    R"({"id":"o1","slug":"acme","name":"Acme","created_at":~,"max_apps":5,"max_memory":"4gb",)"
    R"("max_storage":"10gb","billing_state":"active","app_limit":5,"memory_limit":"4gb",)"
    R"("storage_limit":"10gb","apps":2,"reserved_memory":"512mb","reserved_storage":""})";
constexpr std::string_view kApp =
    R"({"id":"a1","name":"web","org":"acme","hostname":"web.apps.example.com","release":3,)"
    R"("created_at":~})";
// The pending, succeeded and failed records share the id d1 and release 4, so they read as one
// deployment at different moments: the POST routes hand out the pending one, and asking for it by
// id gives a finished one.
constexpr std::string_view kPending =
    R"({"id":"d1","app":"web","release":4,"strategy":"start-first","state":"pending",)"
    R"("events":[{"time":~,"message":"pulling image"}],"created_at":~,"updated_at":~})";
constexpr std::string_view kSucceeded =
    R"({"id":"d1","app":"web","release":4,"strategy":"start-first","state":"succeeded",)"
    R"("events":[{"time":~,"message":"pulling image"},{"time":~,"message":"healthy"}],)"
    R"("created_at":~,"updated_at":~})";
constexpr std::string_view kFailed =
    R"({"id":"d1","app":"web","release":4,"strategy":"start-first","state":"failed",)"
    R"("message":"health check timed out","events":[{"time":~,"message":"unhealthy"}],)"
    R"("created_at":~,"updated_at":~})";
// Holds no time stamp mark, so recordFor returns it without a call to withStamps.
constexpr std::string_view kUnconfirmed =
    R"({"org":"acme","state":"none","configured":true,"customer":false,"subscription":false})";
constexpr std::string_view kAlerts =
    R"({"org":"acme","emails":["ops@example.com"],"webhook":"https://hooks.example.com/q",)"
    R"("email_active":true})";
constexpr std::string_view kCert =
    R"({"hostname":"www.example.com","app":"web","state":"pending","message":"waiting for DNS",)"
    R"("dns_hint":"CNAME www.example.com web.apps.example.com","created_at":~})";
constexpr std::string_view kVolume =
    R"({"id":"v1","app":"web","name":"data","server":"s1","region":"eu","size":"1gb",)"
    R"("size_bytes":1073741824,"used":1048576,"state":"ready","instance":"i1","created_at":~})";
constexpr std::string_view kToken =
    R"({"id":"t1","kind":"org","org":"acme","name":"ci","created_at":~,"last_used_at":~})";
constexpr std::string_view kInstance =
    R"({"id":"i1","release":3,"server":"s1","region":"eu","desired":"running",)"
    R"("state":"running","health":"healthy","cpu":0.25,"memory":104857600,)"
    R"("created_at":~,"updated_at":~})";
constexpr std::string_view kRelease =
    R"({"id":"r3","app":"web","version":3,"image":"registry.example.com/web:abc123",)"
    R"("config":{"app":"web"},"status":"live","created_at":~,"created_by":"t1"})";
constexpr std::string_view kServer =
    R"({"id":"s1","name":"fra-1","region":"eu","owner":"","addresses":["10.0.0.1"],)"
    R"("memory_mb":8192,"cpus":4,"state":"ready","last_seen_at":~,"created_at":~,)"
    R"("reserved_memory_mb":512,"app_memory_mb":2048,"instance_memory_mb":1024,)"
    R"("disk_free_bytes":50000000000,"disk_total_bytes":100000000000,"warnings":["disk slow"]})";

// One line of the table. The body still has its time stamp marks; recordFor fills them in on a
// copy.
struct Route {
  std::string_view method;
  std::string_view pattern;
  int status;
  std::string body;
};

const std::vector<Route>& routes() {
  // Built at the first call and kept for the life of the process, so the returned reference stays
  // valid and later requests do not join the strings again.
  static const std::vector<Route> table = [] {
    // Joins up to three pieces. A longer body, such as that of the status route, adds up several
    // calls.
    auto s = [](std::string_view a, std::string_view b = "", std::string_view c = "") {
      return std::string(a) + std::string(b) + std::string(c);
    };
    // A string_view does not turn into a std::string by itself, so records used as a whole body
    // are copied into strings here or wrapped in place.
    const std::string org(kOrg), app(kApp), pending(kPending), cert(kCert), volume(kVolume);
    const std::string secrets = R"({"secrets":[{"name":"DATABASE_URL","digest":"ab12",)"
                                R"("staged":false,"updated_at":~}],"deployment":)" +
                                pending + "}";
    // No two entries with the same method fit the same path, so their order is free. A new entry
    // with a fixed word where an existing one has a star must stand before it, as the first match
    // wins. In the log route the line ends are ordinary literals, because a raw string would keep
    // the backslash and the n as two characters.
    return std::vector<Route>{
        {"GET", "v1/info", 200,
         R"({"version":"1.4.0","app_domain":"apps.example.com","registry":"registry.example.com",)"
         R"("caller":{"token_id":"t1","kind":"org","org":"acme"}})"},
        {"GET", "v1/orgs", 200, s(R"({"orgs":[)", org, "]}")},
        {"POST", "v1/orgs", 201, org},
        {"GET", "v1/orgs/*", 200, org},
        {"PATCH", "v1/orgs/*", 200, org},
        {"GET", "v1/orgs/*/alerts", 200, std::string(kAlerts)},
        {"PATCH", "v1/orgs/*/alerts", 200, std::string(kAlerts)},
        {"POST", "v1/orgs/*/alerts/test", 200,
         R"({"results":[{"channel":"email","ok":true},)"
         R"({"channel":"webhook","ok":false,"error":"timed out"}]})"},
        {"GET", "v1/orgs/*/usage", 200,
         R"({"org":"acme","month":"2026-02","from":~,"to":~,"sealed_until":~,)"
         R"("apps":[{"app":"web","gb_hours":120.5,"own_server_gb_hours":3}],"gb_hours":120.5,)"
         R"("own_server_gb_hours":3,"allowance_gb_hours":200,"price_sek":"0.50","estimate_sek":"0.00"})"},
        {"GET", "v1/orgs/*/billing", 200,
         R"({"org":"acme","state":"active","configured":true,"customer":true,"subscription":true})"},
        {"POST", "v1/orgs/*/billing/setup", 200,
         R"({"org":"acme","url":"https://pay.example.com/setup/1"})"},
        {"POST", "v1/orgs/*/billing/portal", 200,
         R"({"org":"acme","url":"https://pay.example.com/portal/1"})"},
        {"GET", "v1/tokens", 200, s(R"({"tokens":[)", kToken, "]}")},
        {"POST", "v1/tokens", 201, s(R"({"token":)", kToken, R"(,"secret":"qt_new_secret"})")},
        {"DELETE", "v1/tokens/*", 204, ""},
        {"GET", "v1/apps", 200, s(R"({"apps":[)", app, "]}")},
        {"POST", "v1/apps", 201, app},
        {"GET", "v1/apps/*", 200, app},
        {"DELETE", "v1/apps/*", 204, ""},
        {"GET", "v1/apps/*/status", 200,
         s(R"({"app":)", kApp, R"(,"release":)") + s(kRelease, R"(,"deployment":)") +
             s(kSucceeded, R"(,"instances":[)", kInstance) +
             R"(],"alert":{"state":"firing","since":~,"message":"memory high"}})"},
        {"GET", "v1/apps/*/metrics", 200,
         R"({"app":"web","memory_limit":268435456,"count":2,"memory":[)"
         R"({"window":"24h","average":104857600,"peak":209715200,"peak_at":~,"from":~},)"
         R"({"window":"7d","average":0,"peak":0}]})"},
        {"GET", "v1/apps/*/secrets", 200, secrets},
        {"POST", "v1/apps/*/secrets", 200, secrets},
        {"POST", "v1/apps/*/secrets/unset", 200, secrets},
        {"POST", "v1/apps/*/deployments", 201, pending},
        {"GET", "v1/apps/*/deployments/*", 200, std::string(kSucceeded)},
        {"GET", "v1/apps/*/releases", 200, s(R"({"releases":[)", kRelease, "]}")},
        {"POST", "v1/apps/*/rollback", 201, pending},
        {"POST", "v1/apps/*/restart", 201, pending},
        {"POST", "v1/apps/*/scale", 201, pending},
        {"GET", "v1/apps/*/certs", 200, s(R"({"certs":[)", cert, "]}")},
        {"POST", "v1/apps/*/certs", 201, cert},
        {"GET", "v1/apps/*/certs/*", 200, cert},
        {"DELETE", "v1/apps/*/certs/*", 204, ""},
        {"GET", "v1/apps/*/volumes", 200, s(R"({"volumes":[)", volume, "]}")},
        {"POST", "v1/apps/*/volumes", 201, volume},
        {"POST", "v1/apps/*/volumes/*/extend", 200, volume},
        {"DELETE", "v1/apps/*/volumes/*", 204, ""},
        {"GET", "v1/apps/*/logs", 200,
         R"({"time":~,"instance":"i1","region":"eu","stream":"stdout","text":"listening"})"
         "\n"
         R"({"time":~,"instance":"i1","region":"eu","stream":"stderr","text":"\u001b[31mslow"})"
         "\n"},
        {"GET", "v1/servers", 200, s(R"({"servers":[)", kServer, "]}")},
    };
  }();
  return table;
}

// The status in the text repeats the 422 that roundTrip sends with it; change both together.
constexpr std::string_view kProblem =
    R"({"title":"Unprocessable Entity","status":422,"detail":"the request was refused",)"
    R"("errors":[{"location":"body.name","message":"is taken"}]})";

}  // namespace

CannedAnswer recordFor(std::string_view method, std::string_view url, bool setbacks) {
  std::vector<std::string_view> parts = segments(url);
  // These two must be looked up before the table, which holds the good answers for the same paths.
  // Only GET is changed: starting a deployment still gives the pending record, and the failure
  // shows when its state is asked for.
  if (setbacks && method == "GET") {
    if (matches(parts, "v1/apps/*/deployments/*")) return {200, withStamps(kFailed)};
    if (matches(parts, "v1/orgs/*/billing")) return {200, std::string(kUnconfirmed)};
  }
  for (const Route& route : routes()) {
    if (route.method == method && matches(parts, route.pattern)) {
      return {route.status, withStamps(route.body)};
    }
  }
  // A known path with a method the table lacks for it ends here too, for example PATCH on
  // v1/tokens.
  return {404, R"({"title":"Not Found","status":404,"detail":"no such route"})"};
}

Result<sys::HttpResponse> CannedApi::roundTrip(sys::Context&, const sys::HttpRequest& req) {
  sys::HttpResponse resp;
  CannedAnswer answer{};
  // There is no default, so a new kind of answer needs its own case; without one the response
  // would have status 0 and an empty body.
  switch (answers_) {
    case Answers::Records:
    case Answers::Setbacks:
      answer = recordFor(req.method, req.url, answers_ == Answers::Setbacks);
      break;
    case Answers::Problems:
      answer = {422, std::string(kProblem)};
      break;
    case Answers::ServerErrors:
      answer = {502, "<html><body>Bad gateway</body></html>"};
      break;
    case Answers::Truncated:
      answer = recordFor(req.method, req.url, false);
      // The status stays that of the route. Time stamps are already filled in, so the cut may fall
      // inside one. An empty body, as with 204, stays empty.
      answer.body.resize(answer.body.size() / 2);
      break;
    case Answers::Unreachable:
      // Leaves before any response is filled in, so the billing header is not seen in this mode.
      return fail(Error::plain("connection refused"));
  }
  resp.status = answer.status;
  // The first character tells a JSON problem from the HTML page of the 502, which is therefore
  // labelled plain application/json. This has to be worked out before the body is moved away
  // below.
  bool problem = answer.status >= 400 && answer.body.starts_with('{');
  resp.headers.emplace_back("Content-Type",
                            problem ? "application/problem+json" : "application/json");
  if (billingNotice_) resp.headers.emplace_back("Quarn-Billing", "suspended; org=acme");
  resp.body = std::make_unique<TextBody>(std::move(answer.body));
  return resp;
}

}  // namespace quarn::fuzzing
