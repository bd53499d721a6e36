// An HTTP server on 127.0.0.1 for client tests: it records every request as
// it arrived and answers with the test's handler.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarn::client::testing {

struct RecordedRequest {
  std::string method;
  // Path and query as they were sent, still escaped.
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Values of header `name` (any letter case), in the order sent.
  std::vector<std::string> headerValues(const std::string& name) const;
  std::optional<std::string> header(const std::string& name) const;
};

class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Without a handler every request gets 200 with the body {}.
  explicit TestServer(Handler handler = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  std::vector<RecordedRequest> requests() const;
  // The last request; fails the test when there was none.
  RecordedRequest last() const;

  // For handlers that hang: blocks until the server shuts down.
  void waitForShutdown();

 private:
  httplib::Server server_;
  Handler handler_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
};

// Sets status, content type and body of a JSON answer.
void answerJSON(httplib::Response& res, int status, const std::string& body);

}  // namespace quarn::client::testing
