// The stand-in API server: the store, its routes and the HTTP listener.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "base/error.h"
#include "options.h"
#include "state.h"

namespace httplib {
class Server;
}

namespace quarn::devserver {

class DevServer {
 public:
  explicit DevServer(Options opts);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds the address and serves on a thread of its own.
  Status start();
  // Ends followed logs, closes the listener and waits for the thread.
  void stop();

  int port() const { return port_; }
  std::string url() const;
  const Seeds& seeds() const { return store_->seeds(); }
  const Options& options() const { return store_->opts; }

 private:
  std::unique_ptr<Store> store_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace quarn::devserver
