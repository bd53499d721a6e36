/*
 * Runs an HTTP server on the loopback address in a thread of its own, records the requests it gets
 * and answers through a handler or with 200 and {}. Requests arrive on server threads while the
 * test reads the record, so one mutex guards the list and the stopping flag. A handler can hold
 * its answer open in waitForShutdown until the destructor releases it.
 */
#include "client/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace quarn::client::testing {

namespace {

// Header names ignore case. Passing both ends makes std::equal compare lengths too, so a prefix
// does not match.
bool equalFold(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::vector<std::string> RecordedRequest::headerValues(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (equalFold(k, name)) out.push_back(v);
  }
  return out;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  auto values = headerValues(name);
  if (values.empty()) return std::nullopt;
  return values.front();
}

TestServer::TestServer(Handler handler) : handler_(std::move(handler)) {
  auto route = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    auto q = req.target.find('?');
    // Without a query, q is npos and substr keeps the whole target.
    rec.path = req.target.substr(0, q);
    if (q != std::string::npos) rec.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers)
      rec.headers.emplace_back(k, v);
    rec.body = req.body;
    {
      // Released before the handler runs, because waitForShutdown takes the same mutex.
      std::lock_guard lock(mu_);
      requests_.push_back(std::move(rec));
    }
    if (handler_) {
      handler_(req, res);
    } else {
      answerJSON(res, 200, "{}");
    }
  };
  server_.Get(".*", route);
  server_.Post(".*", route);
  server_.Put(".*", route);
  server_.Patch(".*", route);
  server_.Delete(".*", route);
  // One request per connection: a connection the client keeps for reuse
  // would otherwise hold up the shutdown until the keep-alive time runs out.
  server_.set_keep_alive_max_count(1);
  // Binding comes before the thread starts, so url() has its port when the constructor returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() only reaches a server whose accept loop is running.
  while (!server_.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  // Waiting handlers must wake before the join, which would otherwise wait for them forever.
  stopped_.notify_all();
  server_.stop();
  thread_.join();
}

std::string TestServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

RecordedRequest TestServer::last() const {
  std::lock_guard lock(mu_);
  EXPECT_FALSE(requests_.empty()) << "the server got no request";
  return requests_.empty() ? RecordedRequest{} : requests_.back();
}

void TestServer::waitForShutdown() {
  std::unique_lock lock(mu_);
  stopped_.wait(lock, [this] { return stopping_; });
}

void answerJSON(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

}  // namespace quarn::client::testing
