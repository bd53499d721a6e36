// Everything the server knows, in memory. One mutex guards it all: every
// request locks it for its whole handling, streams only for a moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/apps.h"
#include "api/certs.h"
#include "api/deployments.h"
#include "api/orgs.h"
#include "api/releases.h"
#include "api/secrets.h"
#include "api/servers.h"
#include "api/tokens.h"
#include "api/volumes.h"
#include "base/time.h"
#include "options.h"
#include "shutdown.h"

namespace quarn::devserver {

using Clock = std::chrono::system_clock;

Time toTime(Clock::time_point t);

struct TokenEntry {
  api::Token token;
  // SHA-256 of the secret; the secret itself is only ever shown once.
  std::string secretDigest;
};

struct OrgEntry {
  // Only the stored members are kept here (id, slug, name, created_at, the
  // max_ limits and the billing state); the figures are worked out per answer.
  api::Org org;
  bool customer = false;
  bool subscription = false;
  std::string billingEmail;
  // Billing status reads left until a started card setup completes; -1 when
  // no setup is under way.
  int setupPollsLeft = -1;
  std::vector<std::string> alertEmails;
  std::string alertWebhook;  // the whole URL, never answered
};

struct SecretEntry {
  std::string digest;
  bool staged = false;
  Time updatedAt;
};

// A step of a deployment, due at a share of its run time.
struct PlannedEvent {
  double at = 0;  // 0 = start, 1 = end
  std::string message;
};

struct DeploymentEntry {
  api::Deployment deployment;  // as far as it has got
  Clock::time_point started;
  std::chrono::milliseconds runTime{0};
  std::vector<PlannedEvent> plan;
  size_t done = 0;  // planned events already in `deployment.events`
  bool fails = false;
  std::string failure;  // the reason, when it fails
};

struct VolumeEntry {
  api::Volume volume;
  Clock::time_point readyAt;  // when a pending volume has been made or grown
};

struct CertEntry {
  api::Cert cert;
  int readsUntilDone = 2;
};

struct AppEntry {
  api::App app;
  std::vector<api::Release> releases;        // oldest first
  std::vector<DeploymentEntry> deployments;  // oldest first
  std::map<std::string, SecretEntry> secrets;
  std::vector<VolumeEntry> volumes;
  std::vector<CertEntry> certs;
  Clock::time_point liveSince;

  const api::Release* liveRelease() const;
  api::Release* release(int64_t version);
};

// The secrets printed at start-up.
struct Seeds {
  std::string operatorToken;
  std::string orgToken;
  std::string appToken;
};

class Store {
 public:
  explicit Store(const Options& opts);

  std::mutex mu;
  const Options opts;
  std::string baseUrl;  // set once the port is known
  Shutdown shutdown;    // not guarded by `mu`

  std::vector<TokenEntry> tokens;
  std::map<std::string, OrgEntry, std::less<>> orgs;
  std::map<std::string, AppEntry, std::less<>> apps;
  std::vector<api::Server> servers;

  const Seeds& seeds() const { return seeds_; }

  TokenEntry* tokenBySecret(std::string_view secret);
  OrgEntry* org(std::string_view slug);
  const OrgEntry* org(std::string_view slug) const;
  AppEntry* app(std::string_view name);

  // A new token of `kind`; returns its secret.
  std::string addToken(api::Token token, Clock::time_point now);
  OrgEntry& addOrg(std::string slug, std::string name, Clock::time_point now);
  AppEntry& addApp(std::string name, std::string org, Clock::time_point now);

  // Brings everything that moves by itself (deployments, volumes) up to `now`.
  void advance(Clock::time_point now);

 private:
  Seeds seeds_;
};

}  // namespace quarn::devserver
