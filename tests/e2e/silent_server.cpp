/*
 * Plays a server that accepts a client and then leaves it without an answer. The constructor opens
 * the listening socket, waitForRequest accepts one connection and reads up to the end of the
 * request head, and waitForHangUp then drains that same connection until it ends. Each wait turns
 * its timeout into one deadline that all its steps share, and gets past blocking calls through
 * `readable`.
 */
#include "e2e/silent_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quarn::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `fd` to be readable until `deadline`; false when it passes.
bool readable(int fd, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The rest is worked out anew each round, so a poll cut short by a signal does not start the
    // full wait again. Less than a millisecond rounds down to 0 and counts as passed.
    if (left.count() <= 0) return false;
    pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left.count()));
    // A closed or broken connection also wakes poll, and the caller's read then tells which it
    // was.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) throw std::runtime_error("silent server: poll failed");
  }
}

}  // namespace

SilentServer::SilentServer() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in `addr` is still 0, which makes bind pick a free one; getsockname then writes the
  // chosen port back into `addr`.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("silent server: cannot listen");
  }
  port_ = ntohs(addr.sin_port);
}

SilentServer::~SilentServer() {
  if (connection_ >= 0) close(connection_);
  if (listener_ >= 0) close(listener_);
}

std::string SilentServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

bool SilentServer::waitForRequest(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  if (connection_ < 0) {
    if (!readable(listener_, deadline)) return false;
    connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_ < 0) return false;
  }
  std::string head;
  char buf[4096];
  // The head may come in several pieces, so the blank line is searched for in all that has arrived
  // and not just in the last piece.
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!readable(connection_, deadline)) return false;
    ssize_t n = read(connection_, buf, sizeof buf);
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool SilentServer::waitForHangUp(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  char buf[4096];
  while (connection_ >= 0 && readable(connection_, deadline)) {
    ssize_t n = read(connection_, buf, sizeof buf);
    // A read of 0 is an orderly close, and an error such as a reset also means the client is gone.
    // Other bytes, such as the rest of a body, are dropped.
    if (n == 0 || (n < 0 && errno != EINTR)) return true;
  }
  return false;
}

}  // namespace quarn::e2e
