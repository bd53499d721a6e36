// A server that takes one connection, reads the request on it and never
// answers, so that its client waits; it also sees the client hang up.
#pragma once

#include <chrono>
#include <string>

namespace quarn::e2e {

class SilentServer {
 public:
  // Listens on 127.0.0.1 with a port the system picks.
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const;
  // Accepts the connection and reads until a whole request head is in.
  bool waitForRequest(std::chrono::milliseconds timeout);
  // After waitForRequest: waits until the client has closed the connection.
  bool waitForHangUp(std::chrono::milliseconds timeout);

 private:
  int listener_ = -1;
  int connection_ = -1;
  int port_ = 0;
};

}  // namespace quarn::e2e
