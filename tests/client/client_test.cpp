/*
 * Checks the HTTP client for the API: what it sends, how it decodes answers and how it words
 * failures. Most tests set up an answer on a local TestServer, build a Client with New, make a
 * call under a sys::Context and then look at the result or at the request the server recorded.
 * Where a failure, a moment or a body has to be controlled exactly, a small transport defined here
 * takes the place of the default one. The start of an error tells how far a call got: "building
 * request", "calling" or "reading answer from". An HTTP error status gives the server's own
 * message or the status phrase instead.
 */
#include "client/client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/fake_body.h"
#include "client/test_server.h"

namespace quarn::client {
namespace {

using testing::BodyLog;
using testing::FakeBody;
using testing::LoggedBody;
using testing::sentPath;
using testing::StreamStep;
using testing::TestServer;

// Besides being decoded, this text is measured: the test of body closing compares its length with
// the number of bytes read.
constexpr const char* kInfo =
    R"({"version":"1.4.0","app_domain":"apps.example","registry":"reg.example",)"
    R"("caller":{"token_id":"tok_1","kind":"org","org":"acme"}})";

TEST(Client, SendsTokenUserAgentAndAcceptAndDecodesTheAnswer) {
  TestServer server;
  server.answerJSON("GET", "/v1/info", 200, kInfo);
  Client c = New(server.url(), "secret-token");
  sys::Context ctx;
  auto info = c.Info(ctx);
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(info->version, "1.4.0");
  EXPECT_EQ(info->appDomain, "apps.example");
  EXPECT_EQ(info->caller.org, "acme");

  auto req = server.last();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/v1/info");
  EXPECT_EQ(req.query, "");
  // headerValues gives all values of a header, so comparing with a list of one also proves that it
  // was sent just once.
  EXPECT_EQ(req.headerValues("Authorization"), std::vector<std::string>{"Bearer secret-token"});
  // "dev" is the version a client reports when WithVersion is not passed.
  EXPECT_EQ(req.headerValues("User-Agent"), std::vector<std::string>{"quarn/dev"});
  EXPECT_EQ(req.headerValues("Accept"), std::vector<std::string>{"application/json"});
  // A request without a body must not announce a content type either.
  EXPECT_TRUE(req.headerValues("Content-Type").empty());
  EXPECT_EQ(req.body, "");
}

TEST(Client, OptionsSetUserAgentAndTransport) {
  TestServer server;
  Client c = New(server.url(), "t", {WithVersion("0.2.0")});
  EXPECT_EQ(c.userAgent(), "quarn/0.2.0");
  sys::Context ctx;
  ASSERT_TRUE(c.Info(ctx));
  EXPECT_EQ(server.last().header("User-Agent"), "quarn/0.2.0");

  auto mine = sys::defaultTransport();
  EXPECT_EQ(New(server.url(), "t", {WithHTTPClient(mine)}).httpClient(), mine);
}

TEST(Client, BaseUrlLosesEveryTrailingSlash) {
  TestServer server;
  sys::Context ctx;
  struct Case {
    std::string suffix, path;
  };
  const Case cases[] = {
      {"", "/v1/info"},         {"/", "/v1/info"},          {"///", "/v1/info"},
      {"/api", "/api/v1/info"}, {"/api//", "/api/v1/info"},
  };
  for (const auto& c : cases) {
    Client cl = New(server.url() + c.suffix, "t");
    // "/v1/info" has 8 characters, so cutting 8 off the expected path leaves what the base URL
    // must keep. "/api/v1/info" leaves "/api", and "/v1/info" leaves nothing.
    EXPECT_EQ(cl.base(), server.url() + c.path.substr(0, c.path.size() - 8));
    ASSERT_TRUE(cl.Info(ctx)) << c.suffix;
    EXPECT_EQ(server.last().path, c.path) << c.suffix;
  }
}

TEST(Client, GenericRequestSendsTheBodyAsCompactJSON) {
  TestServer server;
  server.answerJSON("POST", "/v1/orgs", 201, R"({"id":"o1","slug":"acme","name":"Acme & Co"})");
  Client c = New(server.url(), "t");
  sys::Context ctx;
  api::CreateOrgRequest req{"acme", "Acme & Co <x>"};
  api::Org org;
  // The first pointer is the record to send as JSON, the second the record to fill from the
  // answer.
  ASSERT_TRUE(c.call(ctx, "POST", "/v1/orgs", {}, &req, &org));
  EXPECT_EQ(org.slug, "acme");
  EXPECT_EQ(org.name, "Acme & Co");

  auto got = server.last();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.path, "/v1/orgs");
  EXPECT_EQ(got.body, R"({"slug":"acme","name":"Acme \u0026 Co \u003cx\u003e"})");
  EXPECT_EQ(got.headerValues("Content-Type"), std::vector<std::string>{"application/json"});
}

TEST(Client, GenericRequestSendsTheQuery) {
  TestServer server;
  Client c = New(server.url(), "t");
  sys::Context ctx;
  // b is given first but a comes first in the query, while the two values of a keep their order.
  // The blank in "x y" is sent as a plus sign.
  ASSERT_TRUE(c.call(ctx, "GET", "/v1/servers", {{"b", {"x y"}}, {"a", {"1", "2"}}}));
  EXPECT_EQ(server.last().path, "/v1/servers");
  EXPECT_EQ(server.last().query, "a=1&a=2&b=x+y");
}

// One failed answer and the whole error text it must turn into. The name becomes part of the
// test's name, where GoogleTest accepts letters, digits and underscores.
struct ErrorCase {
  std::string name;
  int status;
  std::string contentType;
  std::string body;
  std::string text;
};

// Test names already say which case failed.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class ClientErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ClientErrors, TurnsTheAnswerIntoOneText) {
  const auto& c = GetParam();
  TestServer server;
  server.answer("GET", "/v1/info", c.status, c.body, {{"Content-Type", c.contentType}});
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  auto info = cl.Info(ctx);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().text(), c.text);
  EXPECT_EQ(info.error().kind(), ErrorKind::Api);
  // The status comes from the HTTP answer itself. A "status" member in the body is ignored, as the
  // case BodyStatusDiffers shows with 403 against 500.
  EXPECT_EQ(info.error().httpStatus(), c.status);
}

// The two sides of the limit for plain text: 299 characters are shown to the user, and 300 are
// replaced by the phrase of the status.
const std::string kPlain299(299, 'p');
const std::string kPlain300(300, 'p');

// The text is chosen in steps: the detail of a problem, else its title, else a short plain body
// without its outer blanks, else the standard phrase. Entries under "errors" follow on indented
// lines, with the location in front if there is one. The HTML page is well under the length limit,
// so it is its being HTML that keeps it out. Status 599 has no phrase, which leaves the text
// starting with a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientErrors,
    ::testing::Values(
        ErrorCase{"NotFoundDetail", 404, "application/problem+json",
                  R"({"status":404,"title":"Not Found","detail":"app web not found"})",
                  "app web not found (HTTP 404)"},
        ErrorCase{"ValidationEntries", 422, "application/problem+json",
                  R"({"title":"Unprocessable Entity","detail":"invalid request","errors":[)"
                  R"({"message":"must match the name pattern","location":"body.name"},)"
                  R"({"message":"org is required"}]})",
                  "invalid request (HTTP 422)\n  body.name: must match the name pattern\n"
                  "  org is required"},
        ErrorCase{"HtmlPage", 502, "text/html", "<html><body><h1>502</h1></body></html>",
                  "Bad Gateway (HTTP 502)"},
        ErrorCase{"ShortPlainText", 500, "text/plain", "  out of coffee\n",
                  "out of coffee (HTTP 500)"},
        ErrorCase{"PlainText299", 500, "text/plain", kPlain299, kPlain299 + " (HTTP 500)"},
        ErrorCase{"PlainText300", 500, "text/plain", kPlain300, "Internal Server Error (HTTP 500)"},
        ErrorCase{"BodyStatusDiffers", 403, "application/json",
                  R"({"status":500,"title":"Forbidden"})", "Forbidden (HTTP 403)"},
        ErrorCase{"TitleOnly", 409, "application/json", R"({"title":"already exists"})",
                  "already exists (HTTP 409)"},
        ErrorCase{"EmptyBody", 429, "text/plain", "", "Too Many Requests (HTTP 429)"},
        ErrorCase{"TeapotPhrase", 418, "text/plain", "", "I'm a teapot (HTTP 418)"},
        ErrorCase{"UnregisteredStatus", 599, "text/plain", "", " (HTTP 599)"},
        ErrorCase{"RedirectNotFollowedWithoutLocation", 300, "text/plain", "",
                  "Multiple Choices (HTTP 300)"},
        // Cut at 1 MiB the problem no longer decodes, and the text is far
        // too long to show.
        ErrorCase{"ProblemOverOneMebibyte", 400, "application/json",
                  R"({"detail":"hidden","title":")" + std::string(1 << 20, 't') + "\"}",
                  "Bad Request (HTTP 400)"}),
    [](const auto& p) { return p.param.name; });

// One answer with its billing header and what the hook must receive. When called is false, state
// and org are not looked at.
struct BillingCase {
  std::string name;
  std::vector<std::string> values;  // one header line each
  int status;
  bool called;
  std::string state, org;
};

// Test names already say which case failed.
void PrintTo(const BillingCase& c, std::ostream* os) {
  *os << c.name;
}

class ClientBilling : public ::testing::TestWithParam<BillingCase> {};

TEST_P(ClientBilling, PassesTheHeaderToTheHookBeforeTheStatusCounts) {
  const auto& c = GetParam();
  TestServer server;
  // A list and not a map, because the same header name may have to be sent more than once.
  quarn::testing::HeaderList headers;
  for (const auto& v : c.values)
    headers.emplace_back("Quarn-Billing", v);
  server.answerJSON("GET", "/v1/info", c.status, c.status == 200 ? kInfo : R"({"detail":"boom"})",
                    headers);
  std::vector<std::pair<std::string, std::string>> calls;
  // The hook keeps a reference to calls, which is declared before the client and so outlives it.
  Client cl = New(server.url(), "t", {WithBillingNotice([&](std::string state, std::string org) {
                    calls.emplace_back(std::move(state), std::move(org));
                  })});
  sys::Context ctx;
  auto info = cl.Info(ctx);
  EXPECT_EQ(bool(info), c.status == 200);
  if (!c.called) {
    EXPECT_TRUE(calls.empty());
    return;
  }
  // Exactly one call, even when the answer carries the header twice.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, c.state);
  EXPECT_EQ(calls[0].second, c.org);
}

// The state is the part before the first semicolon, and the organisation is the member that starts
// with org=, wherever it stands. From "past_due; plan=x; org=acme" come past_due and acme. Blanks
// around both are trimmed, including Unicode ones such as U+3000. With several header lines the
// first one counts, and an empty header is treated like a missing one. The hook also runs for a
// 500 answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientBilling,
    ::testing::Values(
        BillingCase{"StateAndOrg", {"suspended;org=acme"}, 200, true, "suspended", "acme"},
        BillingCase{"Blanks", {"past_due ;  org= acme  "}, 200, true, "past_due", "acme"},
        BillingCase{"UnicodeBlanks",
                    {"past_due\u00a0; org=\u3000acme\u2003"},
                    200,
                    true,
                    "past_due",
                    "acme"},
        BillingCase{"StateOnly", {"free"}, 200, true, "free", ""},
        BillingCase{"NoOrgMember", {"past_due; plan=x"}, 200, true, "past_due", ""},
        BillingCase{
            "OrgAfterOtherMember", {"past_due; plan=x; org=acme"}, 200, true, "past_due", "acme"},
        BillingCase{
            "FirstValueCounts", {"suspended; org=a", "free; org=b"}, 200, true, "suspended", "a"},
        BillingCase{"OnAServerError", {"suspended; org=acme"}, 500, true, "suspended", "acme"},
        BillingCase{"Absent", {}, 200, false, "", ""},
        BillingCase{"Empty", {""}, 200, false, "", ""}),
    [](const auto& p) { return p.param.name; });

TEST(Client, AnswersWithoutContent) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string error;  // empty: success
  };
  // Status 204 is a success that leaves the record untouched, while 200 promises a JSON value. If
  // nothing but blanks arrives the reason is "EOF"; if a value starts and breaks off it is
  // "unexpected EOF".
  const Case cases[] = {
      {"NoContentLeavesTheRecordEmpty", 204, "", ""},
      {"EmptyOk", 200, "", "reading answer from GET /v1/apps/a%2Fb: EOF"},
      {"WhiteSpaceOnly", 200, " \n", "reading answer from GET /v1/apps/a%2Fb: EOF"},
      {"CutOff", 200, R"({"name":"w)", "reading answer from GET /v1/apps/a%2Fb: unexpected EOF"},
  };
  for (const auto& c : cases) {
    TestServer server;
    // The answer is registered under the decoded path. The client must send the slash inside the
    // name as %2F, or "a/b" would read as two path segments.
    server.answerJSON("GET", "/v1/apps/a/b", c.status, c.body);
    Client cl = New(server.url(), "t");
    sys::Context ctx;
    auto app = cl.GetApp(ctx, "a/b");
    EXPECT_EQ(sentPath(server.last()), "/v1/apps/a%2Fb") << c.name;
    if (c.error.empty()) {
      ASSERT_TRUE(app) << c.name << ": " << app.error().text();
      EXPECT_EQ(*app, api::App{}) << c.name;
    } else {
      ASSERT_FALSE(app) << c.name;
      EXPECT_EQ(app.error().text(), c.error) << c.name;
      // The HTTP status was fine and just the body was not, so this is a plain error and not one
      // of kind Api.
      EXPECT_EQ(app.error().kind(), ErrorKind::Plain) << c.name;
    }
  }
}

TEST(Client, UndecodableAnswersNameTheRequest) {
  // Text that is not JSON, a number where a string belongs, an array in place of an object, and a
  // comma before the closing brace.
  const std::string bodies[] = {"not json", R"({"version":5})", "[1,2]", "{\"version\":\"1\",}"};
  for (const auto& body : bodies) {
    TestServer server;
    server.answerJSON("GET", "/v1/info", 200, body);
    Client cl = New(server.url(), "t");
    sys::Context ctx;
    auto info = cl.Info(ctx);
    ASSERT_FALSE(info) << body;
    const std::string prefix = "reading answer from GET /v1/info: ";
    EXPECT_EQ(info.error().text().substr(0, prefix.size()), prefix) << body;
    // Some reason must follow the prefix, but its wording is left open.
    EXPECT_GT(info.error().text().size(), prefix.size()) << body;
  }
}

// An answer that never ends is read up to the limit of an answer, whether
// it is decoded or thrown away, and then ends the request.
TEST(Client, AnAnswerWithoutEndStopsAtSixtyFourMiB) {
  struct Case {
    std::string name;
    std::string method;
    std::string path;
    std::string start;
    std::string filler;
    std::function<quarn::Status(const Client&, sys::Context&)> call;
    std::string error;
  };
  // The first case decodes a list that never closes. The second has no record to fill, so it
  // covers the path that reads the body just to drop it.
  const Case cases[] = {
      {"EndlessList", "GET", "/v1/apps", R"({"apps":[)", R"({"name":"web"},)",
       [](const Client& c, sys::Context& ctx) -> quarn::Status {
         auto apps = c.ListApps(ctx, "");
         if (!apps) return fail(apps.error());
         return {};
       },
       "reading answer from GET /v1/apps: answer larger than 64 MiB"},
      {"EndlessDiscardedBody", "DELETE", "/v1/apps/web", "", "x",
       [](const Client& c, sys::Context& ctx) { return c.DeleteApp(ctx, "web"); },
       "reading answer from DELETE /v1/apps/web: answer larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    std::string filler;
    // Large pieces keep the test fast. The filler {"name":"web"}, has 15 characters, so 17477
    // copies are joined, 262155 bytes in all, the first length past 256 KiB.
    while (filler.size() < 256 * 1024)
      filler += c.filler;
    std::vector<StreamStep> steps;
    if (!c.start.empty()) steps.push_back(StreamStep::send(c.start));
    steps.push_back(StreamStep::sendForever(filler));
    TestServer server;
    server.stream(c.method, c.path, 200, steps, {{"Content-Type", "application/json"}});
    Client cl = New(server.url(), "t");
    sys::Context ctx;
    quarn::Status st = c.call(cl, ctx);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().text(), c.error) << c.name;
    // The server may have sent more than the client took, because data waits in buffers between
    // them. 80 MiB leaves 16 MiB for that above the limit.
    EXPECT_LT(server.streamedBytes(), size_t{80} << 20) << c.name << ": read far past the limit";
  }
}

TEST(Client, IgnoresWhatFollowsTheAnswerValue) {
  TestServer server;
  // The trailing words are not JSON, so reading on for a second value would turn this success into
  // an error.
  server.answerJSON("GET", "/v1/info", 200, std::string(kInfo) + "\ntrailing bytes");
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  auto info = cl.Info(ctx);
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(info->registry, "reg.example");
}

TEST(Client, CancellingAbortsAHangingRequest) {
  TestServer server;
  server.hang("GET", "/v1/info");
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  std::thread canceller([&ctx] {
    // The pause gives the request time to reach the server, so that the cancel hits a call that is
    // already waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ctx.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto info = cl.Info(ctx);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Join before any ASSERT: a failed one returns from the test at once, and destroying a thread
  // that is still joinable ends the whole process.
  canceller.join();

  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().text(), "calling GET /v1/info: context canceled");
  EXPECT_TRUE(info.error().isCanceled());
  // The server never answers, so a quick return shows that the cancel ended the call and not some
  // longer timeout.
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}

// The default transport, telling when the head of an answer has arrived.
class HeadSignal : public sys::HttpTransport {
 public:
  std::promise<void> arrived;

  Result<sys::HttpResponse> roundTrip(sys::Context& ctx, const sys::HttpRequest& req) override {
    auto res = sys::defaultTransport()->roundTrip(ctx, req);
    // A promise can be fulfilled once, so a second request through the same object would throw.
    // The signal is given whether or not the round trip succeeded, which keeps the waiting thread
    // from blocking forever.
    arrived.set_value();
    return res;
  }
};

TEST(Client, CancellingWhileTheAnswerArrivesNamesTheRequest) {
  TestServer server;
  // The body starts a JSON object and then stalls, which leaves the client in the middle of
  // reading it.
  server.stream("GET", "/v1/info", 200, {StreamStep::send("{\"version\":"), StreamStep::hang()},
                {{"Content-Type", "application/json"}});
  auto transport = std::make_shared<HeadSignal>();
  Client cl = New(server.url(), "t", {WithHTTPClient(transport)});
  sys::Context ctx;
  // Only once the head is in, so that the body is what the cancel interrupts.
  std::thread canceller([&ctx, head = transport->arrived.get_future()]() mutable {
    // Waiting for the signal instead of a fixed time makes the order certain: cancelling earlier
    // would give the "calling" error of the tests around this one.
    head.wait();
    ctx.cancel();
  });
  auto info = cl.Info(ctx);
  canceller.join();
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().text(), "reading answer from GET /v1/info: context canceled");
  EXPECT_TRUE(info.error().isCanceled());
}

// A transport that fails as a broken connection would, whatever the context.
class BrokenTransport : public sys::HttpTransport {
 public:
  Result<sys::HttpResponse> roundTrip(sys::Context&, const sys::HttpRequest&) override {
    return fail(quarn::Error::plain("connection reset by peer"));
  }
};

TEST(Client, AFailureAfterCancellingCountsAsTheCancellation) {
  Client cl =
      New("http://unused.example", "t", {WithHTTPClient(std::make_shared<BrokenTransport>())});
  sys::Context ctx;
  // Nothing has been cancelled yet, so the transport's own text is passed on.
  auto info = cl.Info(ctx);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().text(), "calling GET /v1/info: connection reset by peer");
  EXPECT_FALSE(info.error().isCanceled());

  // The same client and the same broken transport now report the cancellation, so a caller can
  // tell a user's interrupt from a network fault.
  ctx.cancel();
  // The earlier result is overwritten here, so the checks below look at the second call alone.
  info = cl.Info(ctx);
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().text(), "calling GET /v1/info: context canceled");
  EXPECT_TRUE(info.error().isCanceled());
}

TEST(Client, AnAlreadyCancelledContextSendsNothing) {
  TestServer server;
  Client cl = New(server.url(), "t");
  sys::Context ctx;
  ctx.cancel();
  auto st = cl.DeleteApp(ctx, "web");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "calling DELETE /v1/apps/web: context canceled");
  EXPECT_TRUE(st.error().isCanceled());
  // The error alone would not show this: the request must not have reached the server at all.
  EXPECT_TRUE(server.requests().empty());
}

TEST(Client, TransportFailuresNameMethodAndPathWithoutQuery) {
  std::string url;
  {
    // The server is destroyed at the end of this block, which leaves an address with nobody behind
    // it.
    TestServer gone;
    url = gone.url();
  }
  Client cl = New(url, "t");
  sys::Context ctx;
  // The organisation goes into the query, and the error names the path without it.
  auto list = cl.ListApps(ctx, "acme");
  ASSERT_FALSE(list);
  const std::string prefix = "calling GET /v1/apps: ";
  EXPECT_EQ(list.error().text().substr(0, prefix.size()), prefix) << list.error().text();
  EXPECT_GT(list.error().text().size(), prefix.size());
  EXPECT_FALSE(list.error().isCanceled());
}

TEST(Client, RefusesToBuildABrokenRequest) {
  sys::Context ctx;
  // A base URL with a line break is refused while the request is being built, before anything is
  // sent. The message shows the break as \r\n, so the error stays on one line.
  auto bad = New("http://127.0.0.1:1/a\r\nX-Injected: 1", "t");
  auto st = bad.call(ctx, "GET", "/v1/info");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(),
            R"(building request: parse "http://127.0.0.1:1/a\r\nX-Injected: 1/v1/info": )"
            "invalid control character in URL");

  auto ok = New("http://127.0.0.1:1", "t");
  // A method with a blank in it would break the request line, so it is refused in the same step.
  st = ok.call(ctx, "GE T", "/v1/info");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "building request: invalid method \"GE T\"");
}

// A transport that hands back one canned answer and logs its body.
class CannedTransport : public sys::HttpTransport {
 public:
  // The log is shared with the test, which reads it after the client has finished with the body
  // and let go of it.
  CannedTransport(int status, std::string body, std::shared_ptr<BodyLog> log)
      : status_(status), text_(std::move(body)), log_(std::move(log)) {}

  Result<sys::HttpResponse> roundTrip(sys::Context&, const sys::HttpRequest&) override {
    sys::HttpResponse resp;
    resp.status = status_;
    // Each round trip hands out a new body over the same text, and all of them write to the one
    // log.
    resp.body = std::make_unique<LoggedBody>(text_, log_);
    return resp;
  }

 private:
  int status_;
  std::string text_;
  std::shared_ptr<BodyLog> log_;
};

TEST(Client, ClosesTheBodyOnEveryPath) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    bool wantAnswer;
    bool ok;
    size_t readBeforeClose;
  };
  const std::string info = kInfo;
  // The last number is how many bytes must be read before the body is closed. "\nmore" adds 5 to
  // the length of the info text, and "ignored" is 7 bytes that are read although a 204 has nothing
  // to decode. The broken object has 11 bytes and the problem 15, so failing answers are read to
  // their end as well.
  const Case cases[] = {
      {"DecodedAnswer", 200, info, true, true, info.size()},
      // Without a target the rest is read and dropped.
      {"DiscardedAnswer", 200, info + "\nmore", false, true, info.size() + 5},
      {"NoContent", 204, "ignored", true, true, 7},
      {"Undecodable", 200, "{\"version\":", true, false, 11},
      {"ProblemAnswer", 404, R"({"detail":"no"})", true, false, 15},
  };
  for (const auto& c : cases) {
    auto log = std::make_shared<BodyLog>();
    auto transport = std::make_shared<CannedTransport>(c.status, c.body, log);
    Client cl = New("http://unused.example", "t", {WithHTTPClient(transport)});
    sys::Context ctx;
    api::Info answer;
    // A null target selects the path that drops the body instead of decoding it.
    auto st = cl.call(ctx, "GET", "/v1/info", {}, nullptr, c.wantAnswer ? &answer : nullptr);
    EXPECT_EQ(bool(st), c.ok) << c.name;
    // Exactly one close: none would leak the body, and a second would show up here too.
    EXPECT_EQ(log->closes, 1) << c.name;
    EXPECT_EQ(log->readBeforeClose, c.readBeforeClose) << c.name;
  }
}

}  // namespace
}  // namespace quarn::client
