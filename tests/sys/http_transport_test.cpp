// The platform's transport against local servers: what it sends, how it
// follows redirects, reads streams and stops when cancelled. Alike on every
// system; the Windows build runs the servers in the native test server hub.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "e2e/test_server.h"
#include "sys/http.h"
#include "sys/set_env.h"

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quarn::testing::RecordedRequest;
using quarn::testing::StreamStep;
using quarn::testing::TestServer;
using quarn::testing::TestServerOptions;

// Reads until a read returns 0 bytes, the end of the body. An error part way drops what was
// collected, so callers see either the whole body or the error.
Result<std::string> readAll(HttpBody& body) {
  std::string all;
  char buf[4096];
  for (;;) {
    auto n = body.read(buf, sizeof buf);
    if (!n) return fail(n.error());
    if (*n == 0) return all;
    all.append(buf, *n);
  }
}

// The body is nullopt, which is not the same as an empty string: the request has no body at all.
HttpRequest get(const std::string& url, Headers headers = {}) {
  return HttpRequest{"GET", url, std::move(headers), std::nullopt};
}

// The marker tells a header that was not sent from one sent with an empty value. With several
// values only the first is returned, so tests that care about duplicates count headerValues
// instead.
std::string headerOrNone(const RecordedRequest& r, const char* name) {
  auto values = r.headerValues(name);
  return values.empty() ? "<none>" : values.front();
}

TEST(HeaderValueTest, FirstValueWithoutRegardToCase) {
  Headers h{{"Content-Type", "a"}, {"X-Two", "1"}, {"x-two", "2"}};
  EXPECT_EQ(headerValue(h, "content-type"), "a");
  EXPECT_EQ(headerValue(h, "X-TWO"), "1");
  EXPECT_EQ(headerValue(h, "missing"), std::nullopt);
}

// Each test has its own server, context and counter, so a cancelled context or a recorded request
// never reaches the next test. The transport comes from defaultTransport() on every send.
class HttpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.answer("GET", "/hello", 201, "hello body", {{"X-Reply", "one"}});
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"})
      server_.answer(method, "/echo", 200, "done");
    // GET on /echo is where redirects end. X-Final marks its answer, as X-Hop marks that of a
    // redirect.
    server_.answer("GET", "/echo", 200, "final", {{"X-Final", "yes"}});
    server_.hang("GET", "/hang");
  }

  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(server_.port()) + path;
  }

  // A route that redirects with `code` to `location`.
  std::string redirect(int code, const std::string& location, const std::string& method = "GET") {
    // The counter gives every call a fresh path, so redirects made in a loop do not overwrite each
    // other's answers.
    std::string path = "/redirect/" + std::to_string(++redirects_);
    server_.answer(method, path, code, "moved", {{"Location", location}, {"X-Hop", "1"}});
    return url(path);
  }

  Result<HttpResponse> send(const HttpRequest& req) {
    return defaultTransport()->roundTrip(ctx_, req);
  }

  Context ctx_;
  TestServer server_;
  int redirects_ = 0;
};

TEST_F(HttpTransportTest, StatusHeadersAndBody) {
  auto res =
      send(get(url("/hello"), {{"Authorization", "Bearer tok"}, {"User-Agent", "quarn/dev"}}));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  // The route answers 201, so a transport that reported 200 for any success would be caught.
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(headerValue(res->headers, "x-reply"), "one");
  EXPECT_EQ(headerValue(res->headers, "Content-Type"), "text/plain");
  EXPECT_EQ(readAll(*res->body).value_or("?"), "hello body");
  EXPECT_TRUE(res->body->close().has_value());

  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(headerOrNone(seen[0], "Authorization"), "Bearer tok");
  // Comparing the whole list also rules out a second User-Agent added by the HTTP library.
  EXPECT_EQ(seen[0].headerValues("User-Agent"), std::vector<std::string>{"quarn/dev"});
  // Nothing the caller did not ask for.
  EXPECT_EQ(headerOrNone(seen[0], "Accept"), "<none>");
  EXPECT_EQ(headerOrNone(seen[0], "Content-Type"), "<none>");
  EXPECT_EQ(headerOrNone(seen[0], "Cookie"), "<none>");
}

TEST_F(HttpTransportTest, LaterRequestsReuseTheConnection) {
  // Uses a server of its own because connections must stay open between requests, an option the
  // fixture's server is not given.
  TestServer server(TestServerOptions{.keepAlive = true});
  server.answer("GET", "/hello", 200, "hello body");
  for (int i = 0; i < 3; ++i) {
    auto res = send(get(server.url() + "/hello"));
    ASSERT_TRUE(res.has_value()) << res.error().text();
    // The body is read to its end and closed before the next request, since a connection with
    // unread data on it cannot carry another answer.
    EXPECT_EQ(readAll(*res->body).value_or("?"), "hello body");
    EXPECT_TRUE(res->body->close().has_value());
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // remotePort is the client's end of the connection. A new connection would normally come from
  // another port, so equal ports show that the first one was used again.
  EXPECT_EQ(seen[1].remotePort, seen[0].remotePort);
  EXPECT_EQ(seen[2].remotePort, seen[0].remotePort);
}

TEST_F(HttpTransportTest, MethodsAndBodies) {
  struct Case {
    const char* method;
    std::optional<std::string> body;
    const char* wantLength;
  };
  // A POST or PUT without a body still announces length 0, while a DELETE without one sends no
  // length. The first body, {"a":1}, is 7 bytes long.
  const Case cases[] = {
      {"POST", std::string(R"({"a":1})"), "7"}, {"POST", std::nullopt, "0"},
      {"PUT", std::string("x"), "1"},           {"PUT", std::nullopt, "0"},
      {"PATCH", std::string("{}"), "2"},        {"DELETE", std::nullopt, "<none>"},
  };
  for (const auto& c : cases) {
    Headers headers;
    if (c.body) headers.emplace_back("Content-Type", "application/json");
    auto res = send(HttpRequest{c.method, url("/echo"), headers, c.body});
    ASSERT_TRUE(res.has_value()) << c.method << ": " << res.error().text();
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(readAll(*res->body).value_or("?"), "done");
  }
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), std::size(cases));
  // Requests were sent one after another, so the record at index i belongs to case i.
  for (size_t i = 0; i < seen.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(seen[i].method, c.method);
    EXPECT_EQ(seen[i].body, c.body.value_or("")) << c.method;
    EXPECT_EQ(headerOrNone(seen[i], "Content-Length"), c.wantLength) << c.method;
    EXPECT_EQ(headerOrNone(seen[i], "Content-Type"), c.body ? "application/json" : "<none>")
        << c.method;
  }
}

TEST_F(HttpTransportTest, RedirectsCarryCredentialsOnlyToTheSameServer) {
  struct Case {
    const char* name;
    std::string location;
    bool wantAuthorization;
  };
  // The last case reaches the same server and port under another name. The host in the URL
  // differs, and that alone must stop the Authorization header from following.
  const Case cases[] = {
      {"relative", "/echo", true},
      {"same server", url("/echo"), true},
      {"other host name", url("/echo", "localhost"), false},
  };
  for (const auto& c : cases) {
    auto res = send(get(redirect(302, c.location),
                        {{"Authorization", "Bearer tok"}, {"User-Agent", "quarn/dev"}}));
    ASSERT_TRUE(res.has_value()) << c.name << ": " << res.error().text();
    // Status and headers are those of the final answer alone.
    EXPECT_EQ(res->status, 200) << c.name;
    EXPECT_EQ(headerValue(res->headers, "X-Final"), "yes") << c.name;
    EXPECT_EQ(headerValue(res->headers, "X-Hop"), std::nullopt) << c.name;
    EXPECT_EQ(headerValue(res->headers, "Location"), std::nullopt) << c.name;
    EXPECT_EQ(readAll(*res->body).value_or("?"), "final") << c.name;
  }
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each case leaves two records, the redirect at 2i and the final request at 2i + 1. For the
    // third case, i = 2, the final one is at index 5.
    const RecordedRequest& final = seen[2 * i + 1];
    EXPECT_EQ(final.path, "/echo");
    EXPECT_EQ(final.headerValues("Authorization").size(), cases[i].wantAuthorization ? 1u : 0u)
        << cases[i].name;
    // Only the credentials are dropped: User-Agent still arrives, and exactly once.
    EXPECT_EQ(final.headerValues("User-Agent").size(), 1u) << cases[i].name;
  }
}

TEST_F(HttpTransportTest, RedirectMethodRules) {
  struct Case {
    int code;
    const char* wantMethod;
    const char* wantBody;
  };
  // After 301, 302 and 303 the POST becomes a GET without a body, while 307 and 308 repeat the
  // method and the body unchanged.
  const Case cases[] = {
      {301, "GET", ""},         {302, "GET", ""},         {303, "GET", ""},
      {307, "POST", "payload"}, {308, "POST", "payload"},
  };
  server_.answer("POST", "/echo", 200, "done");
  for (const auto& c : cases) {
    auto res = send(HttpRequest{
        "POST", redirect(c.code, "/echo", "POST"), {{"Content-Type", "text/plain"}}, "payload"});
    ASSERT_TRUE(res.has_value()) << c.code << ": " << res.error().text();
    EXPECT_EQ(res->status, 200) << c.code;
  }
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const RecordedRequest& final = seen[2 * i + 1];
    EXPECT_EQ(final.method, cases[i].wantMethod) << cases[i].code;
    EXPECT_EQ(final.body, cases[i].wantBody) << cases[i].code;
    // Content-Type describes the body, so it must vanish together with it. The expected body is
    // wrapped in a string to test for emptiness, as a pointer to "" is not null.
    EXPECT_EQ(final.headerValues("Content-Type").size(),
              std::string(cases[i].wantBody).empty() ? 0u : 1u)
        << cases[i].code;
  }
}

TEST_F(HttpTransportTest, RedirectWithoutLocationIsTheAnswer) {
  server_.answer("GET", "/nowhere", 302, "moved");
  auto res = send(get(url("/nowhere")));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  // With nowhere to go, the 302 is handed to the caller as an ordinary answer, body included, and
  // not as an error.
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(readAll(*res->body).value_or("?"), "moved");
}

TEST_F(HttpTransportTest, StopsAfterTenRedirects) {
  server_.answer("GET", "/loop", 302, "", {{"Location", "/loop"}});
  auto res = send(get(url("/loop")));
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().text(), "stopped after 10 redirects");
  // The first request plus ten followed redirects make 11. The eleventh answer is a redirect
  // again, and that one is refused without another request.
  EXPECT_EQ(server_.requests().size(), 11u);
}

TEST_F(HttpTransportTest, CancelDuringAHangingRequestIsPrompt) {
  Clock::time_point canceled;
  std::thread canceler([&] {
    // Waiting until the server has the request makes the cancel hit one that is under way, not one
    // still to be sent.
    server_.waitForRequests(1, 10s);
    // Written before the cancel and read by the main thread only after join(), so the two threads
    // need no lock for it.
    canceled = Clock::now();
    ctx_.cancel();
  });
  auto res = send(get(url("/hang")));
  auto returned = Clock::now();
  canceler.join();
  auto took = returned - canceled;
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().isCanceled());
  EXPECT_EQ(res.error().text(), "context canceled");
  RecordProperty(
      "cancel_latency_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // Measured from the cancel, not from the start of the request. The route never answers, so only
  // the cancel should bring the call back.
  EXPECT_LT(took, 3s);
}

TEST_F(HttpTransportTest, CancelledContextSendsNothing) {
  ctx_.cancel();
  // The context is already cancelled here, so the call must fail before it contacts the server, as
  // the empty record shows.
  auto res = send(get(url("/hello")));
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().isCanceled());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpTransportTest, RefusedConnectionIsATransportError) {
  // Relies on nothing listening on port 1 of the local machine, so the connection is refused.
  auto res = send(get("http://127.0.0.1:1/v1/info"));
  ASSERT_FALSE(res.has_value());
  EXPECT_FALSE(res.error().isCanceled());
  // Only the start is compared, which leaves room for whatever detail follows the address.
  EXPECT_THAT(res.error().text(), ::testing::StartsWith("failed to connect to 127.0.0.1 port 1"));
}

TEST_F(HttpTransportTest, RefusesWhatItCannotSendFaithfully) {
  struct Case {
    HttpRequest req;
    std::string wantError;
  };
  // A CR LF inside a value would end that header and let the rest pass as one of its own, and a
  // space is not allowed in a header name. An address without a scheme is reported with an empty
  // one, not taken as http.
  const Case cases[] = {
      {get("ftp://127.0.0.1/x"), "unsupported protocol scheme \"ftp\""},
      {get("127.0.0.1/x"), "unsupported protocol scheme \"\""},
      {get(url("/hello"), {{"Authorization", "Bearer a\r\nX-Evil: 1"}}),
       "invalid header field value for \"Authorization\""},
      {get(url("/hello"), {{"Bad Name", "x"}}), "invalid header field name \"Bad Name\""},
  };
  for (const auto& c : cases) {
    auto res = send(c.req);
    ASSERT_FALSE(res.has_value()) << c.wantError;
    EXPECT_EQ(res.error().text(), c.wantError);
  }
  // The two header cases point at this server, so the empty record shows they were refused before
  // sending.
  EXPECT_TRUE(server_.requests().empty());
}

TEST(HttpStreamingTest, BodyIsReadAsItArrives) {
  TestServer server;
  // The rest comes only once the client has read the first part.
  server.stream("GET", "/stream", 200,
                {StreamStep::send("first line\n"), StreamStep::waitFor("read"),
                 StreamStep::send("second line\n")});
  Context ctx;
  auto res = defaultTransport()->roundTrip(ctx, get(server.url() + "/stream"));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  EXPECT_EQ(res->status, 200);
  std::string got;
  char buf[64];
  // wine's WinHTTP holds back the last byte of a chunk until the next
  // chunk begins; the rest must be there before the server goes on.
  while (got.size() < 10) {
    // Must return with what has arrived, although the buffer has room for more. A read that waited
    // for 64 bytes would block for good, because the server sends the second line only after the
    // gate opens.
    auto n = res->body->read(buf, sizeof buf);
    ASSERT_TRUE(n.has_value()) << n.error().text();
    ASSERT_GT(*n, 0u);
    got.append(buf, *n);
  }
  EXPECT_THAT(got, ::testing::StartsWith("first line"));
  server.openGate("read");
  auto rest = readAll(*res->body);
  ASSERT_TRUE(rest.has_value()) << rest.error().text();
  // Joining both parts covers a held-back line end, which turns up at the start of the rest.
  EXPECT_EQ(got + *rest, "first line\nsecond line\n");
}

TEST(HttpStreamingTest, CancelWhileReadingTheBody) {
  TestServer server;
  server.stream("GET", "/feed", 200, {StreamStep::send("{\"line\":1}\n"), StreamStep::hang()});
  Context ctx;
  auto res = defaultTransport()->roundTrip(ctx, get(server.url() + "/feed"));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  char buf[64];
  std::string got;
  // Stops at the closing brace and not at the line end, since that last byte may be delivered
  // late.
  while (got.find('}') == std::string::npos) {
    auto first = res->body->read(buf, sizeof buf);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    ASSERT_GT(*first, 0u);
    got.append(buf, *first);
  }

  std::thread canceler([&] {
    // The pause makes it likely that the main thread is already blocked in a read when the cancel
    // comes.
    std::this_thread::sleep_for(100ms);
    ctx.cancel();
  });
  auto start = Clock::now();
  // A byte that was held back may come first.
  Result<size_t> next;
  do {
    // The loop ends on an error or at the end of the body. An end would leave a value in next and
    // fail the assertion below, so a cancel cannot pass for a normal finish.
    next = res->body->read(buf, sizeof buf);
  } while (next && *next > 0);
  auto took = Clock::now() - start;
  canceler.join();
  ASSERT_FALSE(next.has_value());
  EXPECT_TRUE(next.error().isCanceled());
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(res->body->close().has_value());
  auto afterClose = res->body->read(buf, sizeof buf);
  ASSERT_TRUE(afterClose.has_value());
  // Once closed, the body reports its end with 0 bytes and no longer repeats the cancel error.
  EXPECT_EQ(*afterClose, 0u);
}

TEST(HttpStreamingTest, EndlessBodyUsesBoundedBufferAndClosesEarly) {
  TestServer server;
  server.stream("GET", "/endless", 200, {StreamStep::sendForever(std::string(64 * 1024, 'z'))});
  Context ctx;
  auto res = defaultTransport()->roundTrip(ctx, get(server.url() + "/endless"));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  size_t received = 0;
  char buf[16384];
  // Takes in at least 4 MiB first, to show that the stream flows well beyond one 16 KiB buffer
  // before the reading stops.
  while (received < (size_t{4} << 20)) {
    auto n = res->body->read(buf, sizeof buf);
    ASSERT_TRUE(n.has_value()) << n.error().text();
    ASSERT_GT(*n, 0u);
    received += *n;
  }
  // A reader that stops reading stops the sender once the socket buffers
  // are full: the client holds no more than a small buffer of its own.
  bool stalled = false;
  size_t last = server.streamedBytes();
  for (int i = 0; i < 40 && !stalled; ++i) {
    std::this_thread::sleep_for(100ms);
    size_t now = server.streamedBytes();
    // Two equal counts 100 ms apart mean the sender is stuck. The loop allows 40 rounds, about 4
    // seconds, for the buffers to fill.
    stalled = now == last;
    last = now;
  }
  EXPECT_TRUE(stalled);
  // Allows 64 MiB beyond what was read for data held in buffers on the way. A client that kept
  // reading in the background would go on past that.
  EXPECT_LT(last, received + (size_t{64} << 20));

  EXPECT_TRUE(res->body->close().has_value());
  // The server learns of the close a little later, so this polls for up to 300 times 10 ms, about
  // 3 seconds.
  for (int i = 0; i < 300 && server.streamsOver() == 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.streamsOver(), 1u);
  // Close must drop the connection and not try to read the body to its end, which would never
  // come.
  EXPECT_LT(server.streamedBytes(), size_t{1} << 30);
}

TEST(HttpProxyTest, PlainRequestsGoThroughHttpProxy) {
  // Each spelling is tried alone with a new proxy on its own port, so an address remembered from
  // the first round would not reach the second proxy.
  for (const char* variable : {"HTTP_PROXY", "http_proxy"}) {
    TestServer proxy;
    proxy.answerUnmatched(200, "from proxy");
    quarn::testing::setEnv(variable, "127.0.0.1:" + std::to_string(proxy.port()));
    Context ctx;
    // The name cannot resolve: only the proxy can answer for it.
    auto res = defaultTransport()->roundTrip(ctx, get("http://quarn-test.invalid/v1/info"));
    // Cleared before the assertions, because a failing one returns at once and would leave later
    // requests going through a proxy that is gone.
    quarn::testing::unsetEnv(variable);
    ASSERT_TRUE(res.has_value()) << variable << ": " << res.error().text();
    EXPECT_EQ(readAll(*res->body).value_or("?"), "from proxy");
    auto all = proxy.requests();
    ASSERT_EQ(all.size(), 1u);
    // Host must name the server that was asked for and not the proxy.
    EXPECT_EQ(all[0].header("Host"), "quarn-test.invalid");
    // A request to a proxy normally carries the full URL as its target, so only the end is
    // compared.
    EXPECT_THAT(all[0].target, ::testing::EndsWith("/v1/info"));
  }
}

TEST(HttpTlsTest, AnUntrustedCertificateIsRefusedBeforeAnythingIsSent) {
  // Held by pointer because it is created inside the try block, where a failure can skip the test,
  // but used after it.
  std::unique_ptr<TestServer> server;
  try {
    server = std::make_unique<TestServer>(TestServerOptions{.tls = true});
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << e.what();
  }
  server->answer("GET", "/secure", 200, "secret");
  Context ctx;
  auto res = defaultTransport()->roundTrip(
      ctx, get(server->url() + "/secure", {{"Authorization", "Bearer tok"}}));
  ASSERT_FALSE(res.has_value());
  EXPECT_FALSE(res.error().isCanceled());
  EXPECT_FALSE(res.error().text().empty());
  // The certificate is judged during the handshake, before the HTTP request goes out, so the
  // server must not have recorded a request and the token stays unsent.
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace quarn::sys
