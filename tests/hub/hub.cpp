// quarn-test-hub: the test servers of a test process that runs under wine,
// where no HTTP server library exists. It runs natively, keeps TestServers
// on the loopback interface (tests/e2e/test_server.h) and does with them what
// that process asks for over HTTP (tests/e2e/test_server_remote.cpp). It
// ends when asked to, or after a minute without being asked anything, so a
// test process that dies leaves nothing running for long.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "e2e/hub_protocol.h"
#include "e2e/test_server.h"

namespace quarn::testing::hub {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Maps numbers to TestServers and offers them through a control server whose routes are all set up
// in the constructor. The HTTP library runs handlers on its own threads, so the map and the next
// number are guarded by mu_, while the two atomics are shared with the thread that watches for the
// end.
class Hub {
 public:
  Hub() {
    // Wraps a handler so that it need only return JSON or throw: an exception becomes a 500 with
    // its message as plain text. This covers malformed JSON, absent fields and unknown servers
    // alike. The handler is captured by value because the route outlives this constructor.
    auto guarded = [this](auto handler) {
      return [this, handler](const httplib::Request& req, httplib::Response& res) {
        // Stamped on arrival, not on completion, so a call that waits counts as idle time while it
        // waits.
        lastCall_ = std::chrono::steady_clock::now().time_since_epoch().count();
        try {
          json reply = handler(req);
          res.set_content(reply.dump(), "application/json");
        } catch (const std::exception& e) {
          res.status = 500;
          res.set_content(e.what(), "text/plain");
        }
      };
    };
    control_.Post("/servers", guarded([this](const httplib::Request& req) {
                    json in = json::parse(req.body);
                    TestServerOptions options;
                    // Both options may be left out and are then false. Fields read with at()
                    // elsewhere are required.
                    options.keepAlive = in.value("keep_alive", false);
                    options.tls = in.value("tls", false);
                    // Started before the lock is taken, so that other calls are not held up
                    // meanwhile.
                    auto server = std::make_shared<TestServer>(options);
                    std::lock_guard lock(mu_);
                    int id = nextId_++;
                    servers_[id] = server;
                    return json{{"id", id},
                                {"url", server->url()},
                                {"port", server->port()},
                                {"certificate", server->certificateFile()}};
                  }));
    control_.Delete(R"(/servers/(\d+))", guarded([this](const httplib::Request& req) {
                      // Declared outside the locked block so that the server is released after the
                      // lock. Tearing it down may take time, and a call that still holds it from
                      // find() keeps it alive until that call ends.
                      std::shared_ptr<TestServer> gone;
                      {
                        std::lock_guard lock(mu_);
                        auto it = servers_.find(std::stoi(req.matches[1]));
                        if (it == servers_.end()) throw std::runtime_error("no such server");
                        gone = std::move(it->second);
                        servers_.erase(it);
                      }
                      gone.reset();
                      return json::object();
                    }));
    control_.Post(R"(/servers/(\d+)/routes)", guarded([this](const httplib::Request& req) {
                    json in = json::parse(req.body);
                    auto server = find(req);
                    std::string kind = in.at("kind");
                    std::string method = in.at("method");
                    // Paths, bodies and gate names travel as hex, since a JSON string cannot carry
                    // arbitrary bytes.
                    std::string path = fromHex(in.at("path").get<std::string>());
                    if (kind == "hang") {
                      server->hang(method, path);
                    } else if (kind == "stream") {
                      server->stream(method, path, in.at("status"), stepsFromJson(in.at("steps")),
                                     headersFromJson(in.at("headers")));
                    } else {
                      // Any kind other than hang and stream ends up here and needs a status, a
                      // body and headers.
                      server->answer(method, path, in.at("status"),
                                     fromHex(in.at("body").get<std::string>()),
                                     headersFromJson(in.at("headers")));
                    }
                    return json::object();
                  }));
    control_.Post(R"(/servers/(\d+)/unmatched)", guarded([this](const httplib::Request& req) {
                    json in = json::parse(req.body);
                    find(req)->answerUnmatched(in.at("status"),
                                               fromHex(in.at("body").get<std::string>()),
                                               headersFromJson(in.at("headers")));
                    return json::object();
                  }));
    control_.Post(
        R"(/servers/(\d+)/gates)", guarded([this](const httplib::Request& req) {
          find(req)->openGate(fromHex(json::parse(req.body).at("gate").get<std::string>()));
          return json::object();
        }));
    control_.Get(R"(/servers/(\d+)/requests)", guarded([this](const httplib::Request& req) {
                   auto server = find(req);
                   // Stays true when no wait was asked for. With wait=2 and timeout=500 the call
                   // blocks for at most about half a second until two requests are in. A wait
                   // without a timeout fails, because the empty text is not a number.
                   bool arrived = true;
                   if (req.has_param("wait")) {
                     arrived = server->waitForRequests(
                         std::stoul(req.get_param_value("wait")),
                         std::chrono::milliseconds(std::stol(req.get_param_value("timeout"))));
                   }
                   json all = json::array();
                   for (const auto& r : server->requests())
                     all.push_back(requestToJson(r));
                   // The requests seen so far are returned even when the wait ran out.
                   return json{{"arrived", arrived}, {"requests", all}};
                 }));
    control_.Get(R"(/servers/(\d+)/streams)", guarded([this](const httplib::Request& req) {
                   auto server = find(req);
                   return json{{"bytes", server->streamedBytes()}, {"over", server->streamsOver()}};
                 }));
    control_.Post("/quit", guarded([this](const httplib::Request&) {
                    // Only raises the flag. The watching thread notices it within about 100 ms and
                    // stops the control server, so this handler can still return its reply.
                    quit_ = true;
                    return json::object();
                  }));
  }

  // Serves until asked to stop or left alone for a minute; false when it
  // cannot listen.
  bool run(const std::string& portFile) {
    // The system picks a free port, which the caller learns from the port file.
    int port = control_.bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    {
      // Written whole under another name first, so a reader never sees half.
      std::string partial = portFile + ".partial";
      // The temporary stream is closed at the end of this statement, so the number is on file
      // before the rename.
      std::ofstream(partial) << port << "\n";
      std::rename(partial.c_str(), portFile.c_str());
    }
    // Starts the idle minute now. With the initial 0 the idle time would be measured from the
    // clock's epoch, and the hub could end at once.
    lastCall_ = std::chrono::steady_clock::now().time_since_epoch().count();
    std::thread watch([this] {
      while (!quit_) {
        std::this_thread::sleep_for(100ms);
        // lastCall_ holds bare clock ticks, as an atomic needs a plain number, and is turned back
        // into a duration here.
        auto idle = std::chrono::steady_clock::now().time_since_epoch() -
                    std::chrono::steady_clock::duration(lastCall_.load());
        if (idle > 60s) break;
      }
      control_.stop();
    });
    // Blocks until the watching thread calls stop(). That thread uses this object's members, so it
    // is joined before run() returns.
    control_.listen_after_bind();
    watch.join();
    std::lock_guard lock(mu_);
    // Drops the servers that were never deleted.
    servers_.clear();
    return true;
  }

 private:
  // Returns a shared owner and releases the lock at once. A long call such as a wait therefore
  // blocks no other, and a delete in the meantime cannot destroy the server under it.
  std::shared_ptr<TestServer> find(const httplib::Request& req) {
    std::lock_guard lock(mu_);
    auto it = servers_.find(std::stoi(req.matches[1]));
    if (it == servers_.end()) throw std::runtime_error("no such server");
    return it->second;
  }

  httplib::Server control_;
  std::mutex mu_;
  std::map<int, std::shared_ptr<TestServer>> servers_;
  // Counts up and is not reused, so an old number cannot reach a newer server.
  int nextId_ = 1;
  std::atomic<bool> quit_{false};
  std::atomic<std::chrono::steady_clock::rep> lastCall_{0};
};

}  // namespace
}  // namespace quarn::testing::hub

int main(int argc, char** argv) {
  // Exit status 2 means wrong arguments, 1 that no port could be bound, and 0 a normal end,
  // whether asked for or by idling.
  if (argc != 3 || std::strcmp(argv[1], "--port-file") != 0) {
    std::fprintf(stderr, "usage: quarn-test-hub --port-file <file>\n");
    return 2;
  }
  quarn::testing::hub::Hub hub;
  if (!hub.run(argv[2])) {
    std::fprintf(stderr, "quarn-test-hub: cannot listen on 127.0.0.1\n");
    return 1;
  }
  return 0;
}
