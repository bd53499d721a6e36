#include "e2e/test_server.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/text.h"
#include "e2e/temp_dir.h"
#include "sys/context.h"
#include "sys/exec.h"

namespace quarn::testing {

namespace {

using namespace std::chrono_literals;

// `hang` outranks the other fields, and `steps` outranks `body`. An empty list of steps is still a
// stream, one that ends at once.
struct Route {
  bool hang = false;
  int status = 200;
  std::string body;
  HeaderList headers;
  std::optional<std::vector<StreamStep>> steps;
};

// A certificate and key for 127.0.0.1 and localhost, valid for a day.
struct Certificate {
  // Declared first because the two paths below are built from it, and members are initialised in
  // order of declaration.
  TempDir dir;
  std::string cert = dir.file("cert.pem");
  std::string key = dir.file("key.pem");

  // Needs the openssl program. The key is written without a passphrase so that the server can load
  // it unattended, and what openssl prints goes into the exception if it fails.
  Certificate() {
    sys::Context ctx;
    sys::StringOutput log;
    Status made = sys::runProcess(
        ctx, "", "openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
         "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"},
        nullptr, &log, &log);
    if (!made) throw std::runtime_error("test server: making a certificate: " + log.str());
  }
};

}  // namespace

struct TestServer::State {
  // Declared before the server, so it is destroyed after it and the certificate files outlive
  // their user.
  std::optional<Certificate> certificate;
  std::unique_ptr<httplib::Server> server;
  bool tls = false;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;
  // Shared by waits for different conditions, so wake-ups use notify_all and each wait checks its
  // own condition.
  mutable std::condition_variable cv;
  bool closing = false;
  std::map<std::pair<std::string, std::string>, Route> routes;
  std::optional<Route> unmatched;
  // Gates are not closed again, so one opened before a stream reaches it lets that stream straight
  // through.
  std::set<std::string> openGates;
  std::vector<RecordedRequest> requests;
  // A total over all streams of this server; it does not start again with a new request.
  size_t streamed = 0;
  size_t streamsOver = 0;

  void setContent(const Route& route, httplib::Response& res) {
    res.status = route.status;
    std::string contentType = "text/plain";
    for (const auto& [key, value] : route.headers) {
      // Taken out of the plain headers because httplib receives the content type as an argument of
      // its own. The last one in the list wins.
      if (equalFoldAscii(key, "Content-Type")) {
        contentType = value;
      } else {
        res.set_header(key, value);
      }
    }
    if (route.steps) {
      // The provider runs after handle has returned and its route is gone, so it owns a copy of
      // the steps and its own position in them. httplib calls it repeatedly, one step at a time.
      res.set_chunked_content_provider(
          contentType,
          [this, steps = *route.steps, next = size_t{0}](size_t, httplib::DataSink& sink) mutable {
            return runStep(steps, next, sink);
          },
          [this](bool) {
            std::lock_guard lock(mu);
            ++streamsOver;
          });
    } else {
      res.set_content(route.body, contentType);
    }
  }

  // One step of a stream; false ends the answer without its final chunk.
  bool runStep(const std::vector<StreamStep>& steps, size_t& next, httplib::DataSink& sink) {
    // Checked before indexing, so an empty list is fine too. done() sends the final chunk that
    // marks a complete answer.
    if (next == steps.size()) {
      sink.done();
      return true;
    }
    const StreamStep& step = steps[next];
    std::unique_lock lock(mu);
    switch (step.kind) {
      case StreamStep::Kind::Send:
        ++next;
        // Released for the write, which can block on a client that reads slowly and would
        // otherwise hold up other requests and the test's own calls.
        lock.unlock();
        if (!sink.write(step.text.data(), step.text.size())) return false;
        lock.lock();
        streamed += step.text.size();
        return true;
      case StreamStep::Kind::WaitForGate:
        ++next;
        // A gate that stays shut delays the stream for ten seconds at most; after that it goes on
        // with the next step.
        cv.wait_for(lock, 10s, [&] { return closing || openGates.count(step.text) > 0; });
        return !closing;
      case StreamStep::Kind::Hang:
        cv.wait(lock, [this] { return closing; });
        return false;
      case StreamStep::Kind::SendForever:
        // `next` stays put, so the same text is sent again on the next call. The 1 GiB limit
        // applies to the server's total, not to this stream alone.
        if (closing || streamed >= (size_t{1} << 30)) return false;
        lock.unlock();
        if (!sink.write(step.text.data(), step.text.size())) return false;
        lock.lock();
        streamed += step.text.size();
        return true;
      case StreamStep::Kind::CutOff:
        return false;
    }
    return false;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec{req.method, req.path, "", req.target, {}, req.body, req.remote_port};
    // For "/v1/apps?limit=5" the query is "limit=5"; without a question mark it stays empty.
    if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
    for (const auto& [key, value] : req.headers)
      rec.headers.emplace_back(key, value);

    std::unique_lock lock(mu);
    // Recorded before the lookup, so requests that get a 404 or hang are visible to
    // waitForRequests as well.
    requests.push_back(std::move(rec));
    cv.notify_all();
    auto it = routes.find({req.method, req.path});
    if (it == routes.end() && !unmatched) {
      res.status = 404;
      return;
    }
    // A copy, because the test may replace the route once the lock is released.
    Route route = it == routes.end() ? *unmatched : it->second;
    if (route.hang) {
      // The wait gives up the mutex while it sleeps, so other requests are still served. Only the
      // destructor ends it.
      cv.wait(lock, [this] { return closing; });
      res.status = 503;
      return;
    }
    lock.unlock();
    setContent(route, res);
  }
};

TestServer::TestServer(TestServerOptions options) : state_(std::make_unique<State>()) {
  if (options.tls) {
    // The files must exist before the SSLServer constructor below loads them.
    state_->certificate.emplace();
    state_->server = std::make_unique<httplib::SSLServer>(state_->certificate->cert.c_str(),
                                                          state_->certificate->key.c_str());
    state_->tls = true;
  } else {
    state_->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *state_->server;
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    state_->handle(req, res);
  };
  // The pattern matches any path, which leaves the routing, including the 404, to State::handle.
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  if (options.keepAlive) {
    // One second bounds how long an idle kept-open connection can delay stop().
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(1, 0);
  } else {
    // One request per connection: a connection kept open by a client would
    // hold up stop() until the keep-alive timeout.
    server.set_keep_alive_max_count(1);
  }
  // Binding happens here rather than on the thread, so the port is known before url() can be
  // called, and a failure throws while there is no thread to join.
  state_->port = server.bind_to_any_port("127.0.0.1");
  if (state_->port <= 0) throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  state_->thread = std::thread([this] { state_->server->listen_after_bind(); });
  // stop() only reaches a server that has started its accept loop.
  while (!server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  {
    // Set under the mutex so that a handler cannot check `closing`, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(state_->mu);
    state_->closing = true;
  }
  state_->cv.notify_all();
  state_->server->stop();
  // listen_after_bind returns only after stop(), so joining earlier would wait forever.
  state_->thread.join();
}

std::string TestServer::url() const {
  return (state_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(state_->port);
}

int TestServer::port() const {
  return state_->port;
}

std::string TestServer::certificateFile() const {
  return state_->certificate ? state_->certificate->cert : "";
}

void TestServer::answer(const std::string& method, const std::string& path, int status,
                        std::string body, HeaderList headers) {
  std::lock_guard lock(state_->mu);
  // Replaces an earlier answer for the same method and path, so a test can change it between
  // requests. The last {} leaves `steps` unset, which makes the body count.
  state_->routes[{method, path}] = Route{false, status, std::move(body), std::move(headers), {}};
}

void TestServer::answerJSON(const std::string& method, const std::string& path, int status,
                            std::string body, HeaderList headers) {
  // Appended last, so it overrides a content type passed by the caller.
  headers.emplace_back("Content-Type", "application/json");
  answer(method, path, status, std::move(body), std::move(headers));
}

void TestServer::hang(const std::string& method, const std::string& path) {
  std::lock_guard lock(state_->mu);
  // The status 0 is not sent: a hanging request ends with 503 when the server closes.
  state_->routes[{method, path}] = Route{true, 0, "", {}, {}};
}

void TestServer::stream(const std::string& method, const std::string& path, int status,
                        std::vector<StreamStep> steps, HeaderList headers) {
  std::lock_guard lock(state_->mu);
  state_->routes[{method, path}] = Route{false, status, "", std::move(headers), std::move(steps)};
}

void TestServer::answerUnmatched(int status, std::string body, HeaderList headers) {
  std::lock_guard lock(state_->mu);
  // Used for requests that no route matches, in place of the plain 404.
  state_->unmatched = Route{false, status, std::move(body), std::move(headers), {}};
}

void TestServer::openGate(const std::string& gate) {
  {
    std::lock_guard lock(state_->mu);
    state_->openGates.insert(gate);
  }
  state_->cv.notify_all();
}

// `n` counts from the start of the server, not from this call: after two requests, waiting for 2
// returns at once. False means that the timeout passed first.
bool TestServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->requests.size() >= n; });
}

// Returns a copy, which the caller can inspect while the server goes on recording.
std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

size_t TestServer::streamedBytes() const {
  std::lock_guard lock(state_->mu);
  return state_->streamed;
}

// Counts streams that have ended for whatever reason: completed, cut off or dropped by the client.
size_t TestServer::streamsOver() const {
  std::lock_guard lock(state_->mu);
  return state_->streamsOver;
}

}  // namespace quarn::testing
