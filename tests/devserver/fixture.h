// A stand-in server on a free port for one test, and a client to drive it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "api/deployments.h"
#include "json/codec.h"
#include "server.h"

namespace quarn::devserver {

// Holds copies of the reply, so it stays valid after the httplib result is gone. A status of 0
// means that no answer came at all, as send() then returns a default Answer.
struct Answer {
  int status = 0;
  std::string body;
  httplib::Headers headers;

  // Returns an empty string for a missing header, so a missing one and an empty one look alike.
  // Names match without regard to case, as httplib's header map does.
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// The problem members a test looks at.
struct Problem {
  int64_t status = 0;
  std::string detail;
  std::vector<std::pair<std::string, std::string>> errors;  // location, message
};

class DevServerTest : public ::testing::Test {
 protected:
  // Short runs so that a deployment ends within a test.
  virtual Options options() {
    Options o;
    // Port 0 lets the system choose a free port; SetUp reads the chosen one back after start().
    o.port = 0;
    o.deployDuration = std::chrono::milliseconds(200);
    o.logInterval = std::chrono::milliseconds(20);
    return o;
  }

  void SetUp() override {
    // options() is called here and not from a constructor, so the override of a derived fixture
    // takes effect.
    server_ = std::make_unique<DevServer>(options());
    auto st = server_->start();
    ASSERT_TRUE(st.has_value()) << st.error().text();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_read_timeout(10, 0);
    op = server_->seeds().operatorToken;
    org = server_->seeds().orgToken;
    app = server_->seeds().appToken;
  }

  // Runs also after a test that stopped the server itself, such as
  // StoppingTheServerEndsAFollowedFeed, so stop() has to bear a second call.
  void TearDown() override { server_->stop(); }

  Answer send(const std::string& method, const std::string& path, const std::string& token,
              const std::string& body = "") {
    httplib::Headers h;
    // An empty token leaves the header out altogether.
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    // A method other than GET, POST or PATCH is sent as DELETE. GET and DELETE ignore the body.
    httplib::Result r =
        method == "GET"     ? client_->Get(path.c_str(), h)
        : method == "POST"  ? client_->Post(path.c_str(), h, body, "application/json")
        : method == "PATCH" ? client_->Patch(path.c_str(), h, body, "application/json")
                            : client_->Delete(path.c_str(), h);
    // Set only when a response arrived; an HTTP error status still counts as one.
    if (!r) {
      ADD_FAILURE() << method << " " << path << " failed: " << httplib::to_string(r.error());
      return {};
    }
    return Answer{r->status, r->body, r->headers};
  }
  Answer get(const std::string& path, const std::string& token) { return send("GET", path, token); }
  Answer post(const std::string& path, const std::string& token, const std::string& body) {
    return send("POST", path, token, body);
  }

  template <class T>
  static T decoded(const Answer& a) {
    T out{};
    auto st = json::decode(a.body, out);
    // A function returning a value cannot use ASSERT, so a bad body is recorded as a failure and
    // the caller goes on with out as it stands.
    EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().text()) << " in " << a.body;
    return out;
  }

  static Problem problemOf(const Answer& a) {
    Problem p;
    auto doc = json::parse(a.body);
    if (!doc || !doc->is_object()) {
      ADD_FAILURE() << "not a problem body: " << a.body;
      return p;
    }
    // Missing members fall back to 0 or an empty string, so a test comparing them fails on the
    // value.
    p.status = doc->value("status", int64_t{0});
    p.detail = doc->value("detail", std::string());
    if (doc->contains("errors")) {
      for (const auto& e : (*doc)["errors"]) {
        p.errors.emplace_back(e.value("location", std::string()),
                              e.value("message", std::string()));
      }
    }
    return p;
  }

  // Polls the deployment until it is no longer running.
  api::Deployment waitForEnd(const std::string& appName, const std::string& id) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    api::Deployment d;
    while (std::chrono::steady_clock::now() < deadline) {
      d = decoded<api::Deployment>(get("/v1/apps/" + appName + "/deployments/" + id, op));
      // Any state other than running counts as the end, so callers must check whether it was
      // succeeded or failed.
      if (d.state != "running") return d;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After 10 s the last fetched deployment is returned, still running, with the failure already
    // recorded.
    ADD_FAILURE() << "deployment " << id << " still running";
    return d;
  }

  int port() const { return server_->port(); }

  // Bearer tokens of the seeded operator, organisation and app, filled in by SetUp.
  std::string op, org, app;
  std::unique_ptr<DevServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace quarn::devserver
