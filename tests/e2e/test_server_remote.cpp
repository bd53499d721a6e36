// The test server of the Windows build, whose tests run under wine: each
// TestServer lives in a native helper process (tests/hub), which this
// process starts on first use and talks to over HTTP with its own transport.
// wine runs a Linux program that CreateProcess names by its path on the
// drive that maps the root of the file system (Z:).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "e2e/hub_protocol.h"
#include "e2e/test_server.h"
#include "sys/context.h"
#include "sys/http.h"
#include "sys/wide.h"

namespace quarn::testing {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The Windows name of a path of the Linux file system.
std::string onRootDrive(const std::string& unixPath) {
  // For example, "/tmp/a" becomes "Z:\tmp\a".
  std::string out = "Z:" + unixPath;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// The one connection of this process to its helper. The first get() starts the helper and learns
// its port, every TestServer method that needs the helper goes through call(), and the destructor
// tells it to quit when the process exits.
class Hub {
 public:
  static Hub& get() {
    // Built on first use, and only once even if threads race for it. If the constructor throws,
    // the next get() tries again.
    static Hub hub;
    return hub;
  }

  // Sends one request and returns the parsed answer. A failed transport, a status other than 200
  // and an answer that is not JSON all throw, so callers need no checks of their own. A null body,
  // the default, sends no content at all.
  json call(const std::string& method, const std::string& path, const json& body = nullptr) {
    sys::Context ctx;
    sys::HttpRequest req{method, base_ + path, {}, std::nullopt};
    if (!body.is_null()) {
      req.headers.emplace_back("Content-Type", "application/json");
      req.body = body.dump();
    }
    auto res = transport_->roundTrip(ctx, req);
    if (!res) throw std::runtime_error("test server hub: " + res.error().text());
    std::string text;
    char buf[16384];
    for (;;) {
      // A read may return less than the buffer holds, so only 0 marks the end of the answer.
      auto n = res->body->read(buf, sizeof buf);
      if (!n) throw std::runtime_error("test server hub: " + n.error().text());
      if (*n == 0) break;
      text.append(buf, *n);
    }
    // Checked after the body is read, so that the helper's own words end up in the error.
    if (res->status != 200) {
      throw std::runtime_error("test server hub: " + method + " " + path + ": " + text);
    }
    return json::parse(text);
  }

 private:
  Hub() {
    std::random_device random;
    // The name joins a random number and the process id, so that test processes running side by
    // side do not read each other's port.
    std::string portFile = "/tmp/quarn-test-hub-" + std::to_string(random()) + "-" +
                           std::to_string(GetCurrentProcessId()) + ".port";
    std::wstring program = sys::widen(onRootDrive(QUARN_TEST_HUB));
    // Not const, as CreateProcessW may write into the command line it is given. Its first word is
    // only the name the program sees; what to run comes from `program`.
    std::wstring commandLine = L"quarn-test-hub --port-file " + sys::widen(portFile);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // No handles of ours: the test's output must end when the test does.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
      throw std::runtime_error("test server hub: cannot start " + std::string(QUARN_TEST_HUB) +
                               " (error " + std::to_string(GetLastError()) + ")");
    }
    // Closing these handles does not end the helper; it only gives up this process's hold on it.
    // From here on it is reached over HTTP alone.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);

    std::string port;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // Until the helper has written its port, the file is missing or empty and the read leaves
    // `port` empty, so the loop tries again every 2 ms for up to 20 seconds.
    while (port.empty()) {
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("test server hub: no port in " + portFile);
      }
      std::this_thread::sleep_for(2ms);
      std::ifstream(onRootDrive(portFile)) >> port;
    }
    // The port is needed only once, so the file does not stay behind in /tmp.
    DeleteFileW(sys::widen(onRootDrive(portFile)).c_str());
    base_ = "http://127.0.0.1:" + port;
  }

  // An exception that left a destructor would end the process, and with it the test's result, so a
  // failed call is swallowed.
  ~Hub() {
    try {
      call("POST", "/quit", json::object());
    } catch (const std::exception&) {
      // It ends by itself once left alone.
    }
  }

  // Held so that it is still there when the hub is told to quit at exit.
  std::shared_ptr<sys::HttpTransport> transport_ = sys::defaultTransport();
  std::string base_;
};

}  // namespace

// What the helper said about this server when it was made. These values do not change afterwards,
// so url(), port() and certificateFile() need no call; everything that does change is asked for
// anew.
struct TestServer::State {
  std::string base;  // "/servers/<id>"
  std::string url;
  int port = 0;
  std::string certificate;
};

// Asks the helper for a server with these options. An id of 7 gives the base "/servers/7", which
// starts the path of each later call for this server.
TestServer::TestServer(TestServerOptions options) : state_(std::make_unique<State>()) {
  json made = Hub::get().call("POST", "/servers",
                              {{"keep_alive", options.keepAlive}, {"tls", options.tls}});
  state_->base = "/servers/" + std::to_string(made.at("id").get<int>());
  state_->url = made.at("url");
  state_->port = made.at("port");
  state_->certificate = made.at("certificate");
}

// Ends only this server; the helper goes on for the others. Errors are printed and not thrown,
// since a destructor must not throw.
TestServer::~TestServer() {
  try {
    Hub::get().call("DELETE", state_->base);
  } catch (const std::exception& e) {
    // The hub ends the server with itself.
    std::fprintf(stderr, "%s\n", e.what());
  }
}

std::string TestServer::url() const {
  return state_->url;
}

int TestServer::port() const {
  return state_->port;
}

std::string TestServer::certificateFile() const {
  return state_->certificate;
}

void TestServer::answer(const std::string& method, const std::string& path, int status,
                        std::string body, HeaderList headers) {
  // The call returns after the helper has answered with 200, so a test can set a route and send
  // its request right after.
  Hub::get().call("POST", state_->base + "/routes",
                  {{"kind", "answer"},
                   {"method", method},
                   {"path", hub::toHex(path)},
                   {"status", status},
                   {"body", hub::toHex(body)},
                   {"headers", hub::headersToJson(headers)}});
}

void TestServer::answerJSON(const std::string& method, const std::string& path, int status,
                            std::string body, HeaderList headers) {
  // Added on this side, so the helper sees an ordinary "answer" route and needs no kind for JSON.
  headers.emplace_back("Content-Type", "application/json");
  answer(method, path, status, std::move(body), std::move(headers));
}

void TestServer::hang(const std::string& method, const std::string& path) {
  Hub::get().call("POST", state_->base + "/routes",
                  {{"kind", "hang"}, {"method", method}, {"path", hub::toHex(path)}});
}

void TestServer::stream(const std::string& method, const std::string& path, int status,
                        std::vector<StreamStep> steps, HeaderList headers) {
  // All steps go over at once, and the helper plays them without further calls from here; only
  // gates need one, through openGate.
  Hub::get().call("POST", state_->base + "/routes",
                  {{"kind", "stream"},
                   {"method", method},
                   {"path", hub::toHex(path)},
                   {"status", status},
                   {"steps", hub::stepsToJson(steps)},
                   {"headers", hub::headersToJson(headers)}});
}

void TestServer::answerUnmatched(int status, std::string body, HeaderList headers) {
  Hub::get().call(
      "POST", state_->base + "/unmatched",
      {{"status", status}, {"body", hub::toHex(body)}, {"headers", hub::headersToJson(headers)}});
}

void TestServer::openGate(const std::string& gate) {
  // A gate's name is hexadecimal here as it is in the steps, so both decode to the same bytes.
  Hub::get().call("POST", state_->base + "/gates", {{"gate", hub::toHex(gate)}});
}

bool TestServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  // The waiting is left to the helper, with the time in milliseconds: on server 7, two requests
  // within 5 seconds ask for "/servers/7/requests?wait=2&timeout=5000".
  json got = Hub::get().call("GET", state_->base + "/requests?wait=" + std::to_string(n) +
                                        "&timeout=" + std::to_string(timeout.count()));
  return got.at("arrived").get<bool>();
}

// Fetches and decodes the whole list on each call, so the result is a snapshot that later requests
// do not change.
std::vector<RecordedRequest> TestServer::requests() const {
  json got = Hub::get().call("GET", state_->base + "/requests");
  std::vector<RecordedRequest> all;
  for (const auto& r : got.at("requests"))
    all.push_back(hub::requestFromJson(r));
  return all;
}

// This and streamsOver are separate calls that each read one number, so a running stream may move
// on between the two.
size_t TestServer::streamedBytes() const {
  return Hub::get().call("GET", state_->base + "/streams").at("bytes").get<size_t>();
}

size_t TestServer::streamsOver() const {
  return Hub::get().call("GET", state_->base + "/streams").at("over").get<size_t>();
}

}  // namespace quarn::testing
