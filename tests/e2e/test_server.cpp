#include "e2e/test_server.h"

#include <httplib.h>

#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quarn::testing {

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

struct Route {
  bool hang = false;
  int status = 200;
  std::string body;
  HeaderList headers;
};

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameLetters(key, name)) return value;
  }
  return "";
}

struct TestServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  bool closing = false;
  std::map<std::pair<std::string, std::string>, Route> routes;
  std::vector<RecordedRequest> requests;

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec{req.method, req.path, "", {}, req.body};
    if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
    for (const auto& [key, value] : req.headers)
      rec.headers.emplace_back(key, value);

    std::unique_lock lock(mu);
    requests.push_back(std::move(rec));
    cv.notify_all();
    auto it = routes.find({req.method, req.path});
    if (it == routes.end()) {
      res.status = 404;
      return;
    }
    Route route = it->second;
    if (route.hang) {
      cv.wait(lock, [this] { return closing; });
      res.status = 503;
      return;
    }
    res.status = route.status;
    std::string contentType = "text/plain";
    for (const auto& [key, value] : route.headers) {
      if (sameLetters(key, "Content-Type")) {
        contentType = value;
      } else {
        res.set_header(key, value);
      }
    }
    res.set_content(route.body, contentType);
  }
};

TestServer::TestServer() : state_(std::make_unique<State>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    state_->handle(req, res);
  };
  state_->server.Get(".*", handler);
  state_->server.Post(".*", handler);
  state_->server.Put(".*", handler);
  state_->server.Patch(".*", handler);
  state_->server.Delete(".*", handler);
  // One request per connection: a connection kept open by a client would
  // hold up stop() until the keep-alive timeout.
  state_->server.set_keep_alive_max_count(1);
  state_->port = state_->server.bind_to_any_port("127.0.0.1");
  if (state_->port <= 0) throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  state_->thread = std::thread([this] { state_->server.listen_after_bind(); });
  // stop() only reaches a server that has started its accept loop.
  while (!state_->server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(state_->mu);
    state_->closing = true;
  }
  state_->cv.notify_all();
  state_->server.stop();
  state_->thread.join();
}

std::string TestServer::url() const {
  return "http://127.0.0.1:" + std::to_string(state_->port);
}

void TestServer::answer(const std::string& method, const std::string& path, int status,
                        std::string body, HeaderList headers) {
  std::lock_guard lock(state_->mu);
  state_->routes[{method, path}] = Route{false, status, std::move(body), std::move(headers)};
}

void TestServer::answerJSON(const std::string& method, const std::string& path, int status,
                            std::string body, HeaderList headers) {
  headers.emplace_back("Content-Type", "application/json");
  answer(method, path, status, std::move(body), std::move(headers));
}

void TestServer::hang(const std::string& method, const std::string& path) {
  std::lock_guard lock(state_->mu);
  state_->routes[{method, path}] = Route{true, 0, "", {}};
}

bool TestServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mu);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->requests.size() >= n; });
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

}  // namespace quarn::testing
