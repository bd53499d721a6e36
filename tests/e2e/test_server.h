// A local HTTP server for tests: answers the routes a test gives it, records
// every request, and can hold a request unanswered until it is destroyed.
// On Linux it runs in the test process; in the Windows build, which has no
// HTTP server library, each one runs in a native helper on the loopback
// interface (test_server_remote.cpp) and behaves the same.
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
  // Decoded, without the query.
  std::string path;
  // Without the "?", still escaped.
  std::string query;
  // Path and query as sent, still escaped.
  std::string target;
  HeaderList headers;
  std::string body;
  // The client's port of the connection the request came on.
  int remotePort = 0;

  // First value of the header, matched without regard to letter case; empty
  // when missing.
  std::string header(std::string_view name) const;
  // Every value of the header, in the order sent.
  std::vector<std::string> headerValues(std::string_view name) const;
};

struct TestServerOptions {
  // Connections stay open for further requests (the server then takes up to
  // a second longer to stop); otherwise each request has its own.
  bool keepAlive = false;
  // HTTPS with a certificate for 127.0.0.1 and localhost made for this
  // server (certificateFile()); needs the openssl tool.
  bool tls = false;
};

// One step of a streamed answer, which goes out in chunks as the steps run.
struct StreamStep {
  enum class Kind { Send, WaitForGate, Hang, SendForever, CutOff };
  Kind kind = Kind::Send;
  std::string text;  // the bytes to send, or the name of the gate

  // One chunk with these bytes.
  static StreamStep send(std::string bytes) { return {Kind::Send, std::move(bytes)}; }
  // Nothing until openGate(name) (at most 10 seconds).
  static StreamStep waitFor(std::string gate) { return {Kind::WaitForGate, std::move(gate)}; }
  // Nothing more until the server goes away; the answer is then cut off.
  static StreamStep hang() { return {Kind::Hang, ""}; }
  // This chunk again and again, as fast as the client reads, up to 1 GiB.
  static StreamStep sendForever(std::string chunk) { return {Kind::SendForever, std::move(chunk)}; }
  // Closes the connection without the end of the answer.
  static StreamStep cutOff() { return {Kind::CutOff, ""}; }
};

class TestServer {
 public:
  // Listens on 127.0.0.1 with a port the system picks.
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:<port>" ("https://" with tls).
  std::string url() const;
  int port() const;
  // With tls: the server's certificate (PEM), which a client must trust.
  std::string certificateFile() const;

  // Answers every `method` request for `path` (query ignored) with this
  // status, body and headers; a later call for the same route replaces it.
  // Requests for routes nobody set get 404 with an empty body, unless
  // answerUnmatched says otherwise.
  void answer(const std::string& method, const std::string& path, int status, std::string body,
              HeaderList headers = {});
  // The same with Content-Type application/json.
  void answerJSON(const std::string& method, const std::string& path, int status, std::string body,
                  HeaderList headers = {});
  // Accepts the request and never answers it (until the server goes away).
  void hang(const std::string& method, const std::string& path);
  // Answers with `status` and `headers`, then runs the steps; the answer
  // ends after the last one unless that hangs or cuts off.
  void stream(const std::string& method, const std::string& path, int status,
              std::vector<StreamStep> steps, HeaderList headers = {});
  // The answer to every request that no route matches.
  void answerUnmatched(int status, std::string body, HeaderList headers = {});
  // Lets the streams that wait for `gate` go on.
  void openGate(const std::string& gate);

  // Waits until at least `n` requests have arrived.
  bool waitForRequests(size_t n, std::chrono::milliseconds timeout) const;
  std::vector<RecordedRequest> requests() const;

  // Bytes sent so far by streamed answers, and how many of those answers are
  // over (their steps done, or their client gone).
  size_t streamedBytes() const;
  size_t streamsOver() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quarn::testing
