#include "server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>

#include "listen_backlog.h"
#include "router.h"
#include "routes.h"
#include "stop_signal.h"

namespace quarn::devserver {

namespace {

// Followed logs each hold a worker for as long as they run.
constexpr size_t kWorkers = 64;

// The HTTP library listens with a backlog of five, which a burst of clients
// overflows; its socket is only reachable from a subclass.
class Listener : public httplib::Server {
 public:
  void widenBacklog() { widenListenBacklog(svr_sock_); }
};

}  // namespace

DevServer::DevServer(Options opts)
    : store_(std::make_unique<Store>(opts)), http_(std::make_unique<Listener>()) {
  http_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // Idle keep-alive connections hold up stop() for at most this long.
  http_->set_keep_alive_timeout(1);
  // Requests are small; a larger body is refused with 413 before it is read.
  http_->set_payload_max_length(8 << 20);
  if (opts.logRequests) {
    // Paths and queries carry no secrets; headers and bodies are never logged.
    http_->set_logger([mu = std::make_shared<std::mutex>()](const httplib::Request& req,
                                                            const httplib::Response& res) {
      std::lock_guard lock(*mu);
      std::cerr << req.method << " " << req.path << " " << res.status << std::endl;
    });
  }
  Router router(*http_, *store_);
  addAppRoutes(router);
  addDeploymentRoutes(router);
  addSecretRoutes(router);
  addLogRoutes(router);
  addOrgRoutes(router);
  addBillingRoutes(router);
  addTokenRoutes(router);
  addVolumeRoutes(router);
  addCertRoutes(router);
  addServerRoutes(router);
}

DevServer::~DevServer() {
  stop();
}

Status DevServer::start() {
  ignoreBrokenPipes();
  const Options& o = store_->opts;
  if (o.port == 0) {
    port_ = http_->bind_to_any_port(o.host);
    if (port_ <= 0) return fail(Error::plain("cannot listen on " + o.host));
  } else {
    if (!http_->bind_to_port(o.host, o.port)) {
      return fail(Error::plain("cannot listen on " + o.host + ":" + std::to_string(o.port)));
    }
    port_ = o.port;
  }
  static_cast<Listener&>(*http_).widenBacklog();
  {
    std::lock_guard lock(store_->mu);
    store_->baseUrl = url();
  }
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    http_->listen_after_bind();
    *ended = true;
  });
  // A stop before the listen loop runs would be lost and the join would hang.
  while (!http_->is_running() && !*ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (*ended) return fail(Error::plain("cannot listen on " + url()));
  return {};
}

void DevServer::stop() {
  store_->shutdown.begin();
  if (thread_.joinable()) {
    http_->stop();
    thread_.join();
  }
}

std::string DevServer::url() const {
  const std::string& h = store_->opts.host;
  return "http://" + (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" +
         std::to_string(port_);
}

}  // namespace quarn::devserver
