#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "sys/curl_library.h"
#include "sys/exec.h"
#include "sys/http.h"
#include "sys/temp_dir.h"

namespace quarn::sys {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A server on the loopback interface for one test. Handlers that are meant
// to hang wait for release(), which the end of the test calls.
class TestServer {
 public:
  explicit TestServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {
    server_->set_read_timeout(1, 0);
    // The transport keeps connections open for later requests; the end of
    // a test waits for the server to give them up.
    server_->set_keep_alive_timeout(1);
  }
  ~TestServer() {
    release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& operator*() { return *server_; }
  httplib::Server* operator->() { return server_.get(); }

  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
      std::this_thread::sleep_for(1ms);
  }

  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }

  bool waitForRelease(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [this] { return released_; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

// What the server saw of one request.
struct Seen {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
};

class Recorder {
 public:
  void add(const httplib::Request& req) {
    std::lock_guard lock(mu_);
    seen_.push_back({req.method, req.path, req.body, req.headers});
  }
  std::vector<Seen> all() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  std::mutex mu_;
  std::vector<Seen> seen_;
};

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

std::string queryEscape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

HttpRequest get(const std::string& url, Headers headers = {}) {
  return HttpRequest{"GET", url, std::move(headers), std::nullopt};
}

TEST(HeaderValueTest, FirstValueWithoutRegardToCase) {
  Headers h{{"Content-Type", "a"}, {"X-Two", "1"}, {"x-two", "2"}};
  EXPECT_EQ(headerValue(h, "content-type"), "a");
  EXPECT_EQ(headerValue(h, "X-TWO"), "1");
  EXPECT_EQ(headerValue(h, "missing"), std::nullopt);
}

TEST(CurlLibraryTest, LoadFailuresAreClear) {
  auto missing = loadCurlLibrary("libquarn-no-such-library.so.4");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(
      missing.error().text().rfind("loading the HTTP library libquarn-no-such-library.so.4: ", 0),
      0u)
      << missing.error().text();
  EXPECT_NE(missing.error().text().find("cannot open shared object file"), std::string::npos);

  auto wrong = loadCurlLibrary("libc.so.6");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(
      wrong.error().text(),
      "loading the HTTP library libc.so.6: it has no curl_global_init; a newer libcurl is needed");

  EXPECT_TRUE(curlLibrary().has_value());
}

class HttpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_->Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
      seen_.add(req);
      res.status = 201;
      res.set_header("X-Reply", "one");
      res.set_content("hello body", "text/plain");
    });
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
      auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        seen_.add(req);
        res.set_content("done", "text/plain");
      };
      if (std::string(method) == "POST") server_->Post("/echo", handler);
      if (std::string(method) == "PUT") server_->Put("/echo", handler);
      if (std::string(method) == "PATCH") server_->Patch("/echo", handler);
      if (std::string(method) == "DELETE") server_->Delete("/echo", handler);
    }
    server_->Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      seen_.add(req);
      res.set_header("X-Final", "yes");
      res.set_content("final", "text/plain");
    });
    auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
      seen_.add(req);
      res.status = std::stoi(req.get_param_value("code"));
      res.set_header("Location", req.get_param_value("to"));
      res.set_header("X-Hop", "1");
      res.set_content("moved", "text/plain");
    };
    server_->Get("/redirect", redirect);
    server_->Post("/redirect", redirect);
    server_->Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      server_.waitForRelease(10s);
      res.set_content("late", "text/plain");
    });
    server_.start();
  }

  Result<HttpResponse> send(const HttpRequest& req) {
    return defaultTransport()->roundTrip(ctx_, req);
  }

  Context ctx_;
  Recorder seen_;
  TestServer server_;
};

TEST_F(HttpTransportTest, StatusHeadersAndBody) {
  auto res = send(
      get(server_.url("/hello"), {{"Authorization", "Bearer tok"}, {"User-Agent", "quarn/dev"}}));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(headerValue(res->headers, "x-reply"), "one");
  EXPECT_EQ(headerValue(res->headers, "Content-Type"), "text/plain");
  EXPECT_EQ(readAll(*res->body).value_or("?"), "hello body");
  EXPECT_TRUE(res->body->close().has_value());

  auto seen = seen_.all();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  auto header = [&](const char* name) {
    auto it = seen[0].headers.find(name);
    return it == seen[0].headers.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(header("Authorization"), "Bearer tok");
  EXPECT_EQ(header("User-Agent"), "quarn/dev");
  // Nothing the caller did not ask for.
  EXPECT_EQ(header("Accept"), "<none>");
  EXPECT_EQ(header("Content-Type"), "<none>");
}

TEST_F(HttpTransportTest, LaterRequestsReuseTheConnection) {
  std::vector<int> ports;
  std::mutex mu;
  server_->Get("/port", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    ports.push_back(req.remote_port);
    if (req.has_param("last")) res.set_header("Connection", "close");
    res.set_content("p", "text/plain");
  });
  for (int i = 0; i < 3; ++i) {
    auto res = send(get(server_.url(i == 2 ? "/port?last=1" : "/port")));
    ASSERT_TRUE(res.has_value()) << res.error().text();
    EXPECT_EQ(readAll(*res->body).value_or("?"), "p");
    EXPECT_TRUE(res->body->close().has_value());
  }
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[1], ports[0]);
  EXPECT_EQ(ports[2], ports[0]);
}

TEST_F(HttpTransportTest, MethodsAndBodies) {
  struct Case {
    const char* method;
    std::optional<std::string> body;
    const char* wantLength;
  };
  const Case cases[] = {
      {"POST", std::string(R"({"a":1})"), "7"}, {"POST", std::nullopt, "0"},
      {"PUT", std::string("x"), "1"},           {"PUT", std::nullopt, "0"},
      {"PATCH", std::string("{}"), "2"},        {"DELETE", std::nullopt, "<none>"},
  };
  for (const auto& c : cases) {
    Headers headers;
    if (c.body) headers.emplace_back("Content-Type", "application/json");
    auto res = send(HttpRequest{c.method, server_.url("/echo"), headers, c.body});
    ASSERT_TRUE(res.has_value()) << c.method << ": " << res.error().text();
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(readAll(*res->body).value_or("?"), "done");
  }
  auto seen = seen_.all();
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(seen[i].method, c.method);
    EXPECT_EQ(seen[i].body, c.body.value_or("")) << c.method;
    auto length = seen[i].headers.find("Content-Length");
    EXPECT_EQ(length == seen[i].headers.end() ? "<none>" : length->second, c.wantLength)
        << c.method;
    auto type = seen[i].headers.find("Content-Type");
    EXPECT_EQ(type == seen[i].headers.end() ? "<none>" : type->second,
              c.body ? "application/json" : "<none>")
        << c.method;
  }
}

TEST_F(HttpTransportTest, RedirectsCarryCredentialsOnlyToTheSameServer) {
  struct Case {
    const char* name;
    std::string location;
    bool wantAuthorization;
  };
  const Case cases[] = {
      {"relative", "/echo", true},
      {"same server", server_.url("/echo"), true},
      {"other host name", server_.url("/echo", "localhost"), false},
  };
  for (const auto& c : cases) {
    std::string start = server_.url("/redirect?code=302&to=" + queryEscape(c.location));
    auto res = send(get(start, {{"Authorization", "Bearer tok"}, {"User-Agent", "quarn/dev"}}));
    ASSERT_TRUE(res.has_value()) << c.name << ": " << res.error().text();
    // Status and headers are those of the final answer alone.
    EXPECT_EQ(res->status, 200) << c.name;
    EXPECT_EQ(headerValue(res->headers, "X-Final"), "yes") << c.name;
    EXPECT_EQ(headerValue(res->headers, "X-Hop"), std::nullopt) << c.name;
    EXPECT_EQ(headerValue(res->headers, "Location"), std::nullopt) << c.name;
    EXPECT_EQ(readAll(*res->body).value_or("?"), "final") << c.name;
  }
  auto seen = seen_.all();
  ASSERT_EQ(seen.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Seen& final = seen[2 * i + 1];
    EXPECT_EQ(final.path, "/echo");
    EXPECT_EQ(final.headers.count("Authorization"), cases[i].wantAuthorization ? 1u : 0u)
        << cases[i].name;
    EXPECT_EQ(final.headers.count("User-Agent"), 1u) << cases[i].name;
  }
}

TEST_F(HttpTransportTest, RedirectMethodRules) {
  struct Case {
    int code;
    const char* wantMethod;
    const char* wantBody;
  };
  const Case cases[] = {
      {301, "GET", ""},         {302, "GET", ""},         {303, "GET", ""},
      {307, "POST", "payload"}, {308, "POST", "payload"},
  };
  for (const auto& c : cases) {
    std::string start = server_.url("/redirect?code=" + std::to_string(c.code) + "&to=%2Fecho");
    auto res = send(HttpRequest{"POST", start, {{"Content-Type", "text/plain"}}, "payload"});
    ASSERT_TRUE(res.has_value()) << c.code << ": " << res.error().text();
    EXPECT_EQ(res->status, 200) << c.code;
  }
  auto seen = seen_.all();
  ASSERT_EQ(seen.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Seen& final = seen[2 * i + 1];
    EXPECT_EQ(final.method, cases[i].wantMethod) << cases[i].code;
    EXPECT_EQ(final.body, cases[i].wantBody) << cases[i].code;
    EXPECT_EQ(final.headers.count("Content-Type"), std::string(cases[i].wantBody).empty() ? 0u : 1u)
        << cases[i].code;
  }
}

TEST_F(HttpTransportTest, RedirectWithoutLocationIsTheAnswer) {
  auto res = send(get(server_.url("/redirect?code=302&to=")));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(readAll(*res->body).value_or("?"), "moved");
}

TEST_F(HttpTransportTest, StopsAfterTenRedirects) {
  std::atomic<int> hits{0};
  server_->Get("/loop", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.status = 302;
    res.set_header("Location", "/loop");
  });
  auto res = send(get(server_.url("/loop")));
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().text(), "stopped after 10 redirects");
  EXPECT_EQ(hits.load(), 11);
}

TEST_F(HttpTransportTest, CancelDuringAHangingRequestIsPrompt) {
  std::thread canceler([&] {
    std::this_thread::sleep_for(200ms);
    ctx_.cancel();
  });
  auto start = Clock::now();
  auto res = send(get(server_.url("/hang")));
  auto took = Clock::now() - start - 200ms;
  canceler.join();
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().isCanceled());
  EXPECT_EQ(res.error().text(), "context canceled");
  RecordProperty(
      "cancel_latency_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_LT(took, 1s);
}

TEST_F(HttpTransportTest, CancelledContextSendsNothing) {
  ctx_.cancel();
  auto res = send(get(server_.url("/hello")));
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(res.error().isCanceled());
  EXPECT_TRUE(seen_.all().empty());
}

TEST_F(HttpTransportTest, RefusedConnectionIsATransportError) {
  auto res = send(get("http://127.0.0.1:1/v1/info"));
  ASSERT_FALSE(res.has_value());
  EXPECT_FALSE(res.error().isCanceled());
  const std::string& text = res.error().text();
  EXPECT_EQ(text.rfind("failed to connect to 127.0.0.1 port 1", 0), 0u) << text;
}

TEST_F(HttpTransportTest, RefusesWhatItCannotSendFaithfully) {
  struct Case {
    HttpRequest req;
    std::string wantError;
  };
  const Case cases[] = {
      {get("ftp://127.0.0.1/x"), "unsupported protocol scheme \"ftp\""},
      {get("127.0.0.1/x"), "unsupported protocol scheme \"\""},
      {get(server_.url("/hello"), {{"Authorization", "Bearer a\r\nX-Evil: 1"}}),
       "invalid header field value for \"Authorization\""},
      {get(server_.url("/hello"), {{"Bad Name", "x"}}), "invalid header field name \"Bad Name\""},
  };
  for (const auto& c : cases) {
    auto res = send(c.req);
    ASSERT_FALSE(res.has_value()) << c.wantError;
    EXPECT_EQ(res.error().text(), c.wantError);
  }
  EXPECT_TRUE(seen_.all().empty());
}

TEST(HttpStreamingTest, BodyIsReadAsItArrives) {
  TestServer server;
  std::promise<void> firstRead;
  auto firstReadDone = firstRead.get_future().share();
  server->Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain",
                                     [&, step = 0](size_t, httplib::DataSink& sink) mutable {
                                       if (step++ == 0) return sink.write("first\n", 6);
                                       // The rest comes only once the client has the first part.
                                       firstReadDone.wait_for(10s);
                                       sink.write("second\n", 7);
                                       sink.done();
                                       return true;
                                     });
  });
  server.start();

  Context ctx;
  auto start = Clock::now();
  auto res = defaultTransport()->roundTrip(ctx, get(server.url("/stream")));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  EXPECT_EQ(res->status, 200);
  std::string got;
  char buf[64];
  while (got.size() < 6) {
    auto n = res->body->read(buf, sizeof buf);
    ASSERT_TRUE(n.has_value()) << n.error().text();
    ASSERT_GT(*n, 0u);
    got.append(buf, *n);
  }
  EXPECT_EQ(got, "first\n");
  EXPECT_LT(Clock::now() - start, 5s);
  firstRead.set_value();
  EXPECT_EQ(readAll(*res->body).value_or("?"), "second\n");
}

TEST(HttpStreamingTest, CancelWhileReadingTheBody) {
  TestServer server;
  server->Get("/feed", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain",
                                     [&, step = 0](size_t, httplib::DataSink& sink) mutable {
                                       if (step++ == 0) return sink.write("line\n", 5);
                                       server.waitForRelease(10s);
                                       return false;
                                     });
  });
  server.start();

  Context ctx;
  auto res = defaultTransport()->roundTrip(ctx, get(server.url("/feed")));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  char buf[64];
  auto first = res->body->read(buf, sizeof buf);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::string(buf, *first), "line\n");

  std::thread canceler([&] {
    std::this_thread::sleep_for(200ms);
    ctx.cancel();
  });
  auto start = Clock::now();
  auto next = res->body->read(buf, sizeof buf);
  auto took = Clock::now() - start - 200ms;
  canceler.join();
  ASSERT_FALSE(next.has_value());
  EXPECT_TRUE(next.error().isCanceled());
  EXPECT_LT(took, 1s);
  EXPECT_TRUE(res->body->close().has_value());
  auto afterClose = res->body->read(buf, sizeof buf);
  ASSERT_TRUE(afterClose.has_value());
  EXPECT_EQ(*afterClose, 0u);
}

TEST(HttpStreamingTest, EndlessBodyUsesBoundedBufferAndClosesEarly) {
  TestServer server;
  std::atomic<size_t> sent{0};
  std::atomic<bool> stopped{false};
  const std::string chunk(64 * 1024, 'z');
  server->Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "text/plain",
        [&](size_t, httplib::DataSink& sink) {
          if (sent >= (size_t{1} << 30) || !sink.write(chunk.data(), chunk.size())) return false;
          sent += chunk.size();
          return true;
        },
        [&](bool) { stopped = true; });
  });
  server.start();

  Context ctx;
  auto res = defaultTransport()->roundTrip(ctx, get(server.url("/endless")));
  ASSERT_TRUE(res.has_value()) << res.error().text();
  size_t received = 0;
  char buf[16384];
  while (received < (size_t{4} << 20)) {
    auto n = res->body->read(buf, sizeof buf);
    ASSERT_TRUE(n.has_value()) << n.error().text();
    ASSERT_GT(*n, 0u);
    received += *n;
  }
  // A reader that stops reading stops the sender once the socket buffers
  // are full: the client holds no more than a small buffer of its own.
  bool stalled = false;
  size_t last = sent;
  for (int i = 0; i < 50 && !stalled; ++i) {
    std::this_thread::sleep_for(100ms);
    size_t now = sent;
    stalled = now == last;
    last = now;
  }
  EXPECT_TRUE(stalled);
  EXPECT_LT(last, received + (size_t{64} << 20));

  auto start = Clock::now();
  EXPECT_TRUE(res->body->close().has_value());
  EXPECT_LT(Clock::now() - start, 1s);
  for (int i = 0; i < 200 && !stopped; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(stopped.load());
  EXPECT_LT(sent.load(), size_t{1} << 30);
}

TEST(HttpProxyTest, PlainRequestsGoThroughHttpProxy) {
  for (const char* variable : {"HTTP_PROXY", "http_proxy"}) {
    TestServer proxy;
    Recorder seen;
    proxy->Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      seen.add(req);
      res.set_content("from proxy", "text/plain");
    });
    proxy.start();
    setenv(variable, ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    Context ctx;
    // The name cannot resolve: only the proxy can answer for it.
    auto res = defaultTransport()->roundTrip(ctx, get("http://quarn-test.invalid/v1/info"));
    unsetenv(variable);
    ASSERT_TRUE(res.has_value()) << variable << ": " << res.error().text();
    EXPECT_EQ(readAll(*res->body).value_or("?"), "from proxy");
    auto all = seen.all();
    ASSERT_EQ(all.size(), 1u);
    auto host = all[0].headers.find("Host");
    ASSERT_NE(host, all[0].headers.end());
    EXPECT_EQ(host->second, "quarn-test.invalid");
  }
}

bool haveOpenssl() {
  Context ctx;
  return runProcess(ctx, "", "openssl", {"version"}, nullptr, nullptr, nullptr).has_value();
}

// A certificate for 127.0.0.1 and localhost, made fresh for one test.
struct TestCertificate {
  testing::TempDir dir;
  std::string cert = dir / "cert.pem";
  std::string key = dir / "key.pem";
};

std::unique_ptr<TestCertificate> makeCertificate() {
  auto made = std::make_unique<TestCertificate>();
  Context ctx;
  std::ostringstream log;
  Status ok = runProcess(ctx, "", "openssl",
                         {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", made->key,
                          "-out", made->cert, "-days", "1", "-subj", "/CN=localhost", "-addext",
                          "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                         nullptr, &log, &log);
  EXPECT_TRUE(ok.has_value()) << log.str();
  return ok ? std::move(made) : nullptr;
}

TEST(HttpTlsTest, CertificatesAreVerifiedAgainstSslCertFile) {
  if (!haveOpenssl()) GTEST_SKIP() << "needs the openssl tool to make a test certificate";
  auto tls = makeCertificate();
  ASSERT_TRUE(tls);
  TestServer server(std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str()));
  server->Get("/secure", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "text/plain");
  });
  server.start();
  std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/secure";

  Context ctx;
  unsetenv("SSL_CERT_FILE");
  auto untrusted = defaultTransport()->roundTrip(ctx, get(url));
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_FALSE(untrusted.error().isCanceled());

  setenv("SSL_CERT_FILE", tls->cert.c_str(), 1);
  auto trusted = defaultTransport()->roundTrip(ctx, get(url));
  unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(trusted.has_value()) << trusted.error().text();
  EXPECT_EQ(readAll(*trusted->body).value_or("?"), "secret");
}

TEST(HttpTlsTest, NoRedirectFromHttpsToHttp) {
  if (!haveOpenssl()) GTEST_SKIP() << "needs the openssl tool to make a test certificate";
  auto tls = makeCertificate();
  ASSERT_TRUE(tls);
  TestServer plain;
  Recorder seenInClear;
  plain->Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    seenInClear.add(req);
    res.set_content("got it", "text/plain");
  });
  plain.start();
  TestServer secure(std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str()));
  secure->Post("/v1/apps/web/secrets", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", plain.url("/v1/apps/web/secrets"));
  });
  secure.start();

  setenv("SSL_CERT_FILE", tls->cert.c_str(), 1);
  Context ctx;
  auto res = defaultTransport()->roundTrip(
      ctx,
      HttpRequest{"POST",
                  "https://127.0.0.1:" + std::to_string(secure.port()) + "/v1/apps/web/secrets",
                  {{"Content-Type", "application/json"}},
                  R"({"values":{"DATABASE_URL":"postgres://u:pw@db"}})"});
  unsetenv("SSL_CERT_FILE");
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().text(), "refusing to follow a redirect from https to http");
  EXPECT_TRUE(seenInClear.all().empty());
}

}  // namespace
}  // namespace quarn::sys
