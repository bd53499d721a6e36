// A local HTTP server for tests: answers the routes a test gives it, records
// every request, and can hold a request unanswered until it is destroyed.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarn::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;
  // Without the "?".
  std::string query;
  HeaderList headers;
  std::string body;

  // First value of the header, matched without regard to letter case; empty
  // when missing.
  std::string header(std::string_view name) const;
};

class TestServer {
 public:
  // Listens on 127.0.0.1 with a port the system picks.
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const;

  // Answers every `method` request for `path` (query ignored) with this
  // status, body and headers; a later call for the same route replaces it.
  // Requests for routes nobody set get 404 with an empty body.
  void answer(const std::string& method, const std::string& path, int status, std::string body,
              HeaderList headers = {});
  // The same with Content-Type application/json.
  void answerJSON(const std::string& method, const std::string& path, int status, std::string body,
                  HeaderList headers = {});
  // Accepts the request and never answers it (until the server goes away).
  void hang(const std::string& method, const std::string& path);

  // Waits until at least `n` requests have arrived.
  bool waitForRequests(size_t n, std::chrono::milliseconds timeout) const;
  std::vector<RecordedRequest> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quarn::testing
