// The program's only way to talk to the API server: requests with the token
// and user agent, JSON bodies and answers, and one error for every refusal.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/alerts.h"
#include "api/apps.h"
#include "api/billing.h"
#include "api/certs.h"
#include "api/deployments.h"
#include "api/info.h"
#include "api/orgs.h"
#include "api/releases.h"
#include "api/secrets.h"
#include "api/status.h"
#include "api/tokens.h"
#include "api/volumes.h"
#include "base/error.h"
#include "client/escape.h"
#include "client/logstream.h"
#include "client/request_body.h"
#include "sys/context.h"
#include "sys/http.h"

namespace quarn::client {

// Called with the billing state and the organisation of every answer that
// carries the Quarn-Billing header, on the thread that made the request.
using BillingHook = std::function<void(std::string state, std::string org)>;

class Client;
using Option = std::function<void(Client&)>;

Option WithHTTPClient(std::shared_ptr<sys::HttpTransport> hc);
// The user agent becomes "quarn/" and the version.
Option WithVersion(std::string_view version);
Option WithBillingNotice(BillingHook hook);

// A request bound to the context it runs under.
struct Request {
  sys::Context* ctx = nullptr;
  sys::HttpRequest http;
  // The URL's path without the query, as error texts name it.
  std::string urlPath;

  // Replaces every value of the header `name` (any letter case) by `value`.
  void setHeader(std::string_view name, std::string value);
};

class Client {
 public:
  const std::string& base() const { return base_; }
  const std::string& token() const { return token_; }
  const std::string& userAgent() const { return userAgent_; }
  const std::shared_ptr<sys::HttpTransport>& httpClient() const { return hc_; }

  // The generic request: `path` starts with "/" and follows the base URL.
  // `body` is encoded as JSON when given; `answer` receives the decoded
  // answer when given (and stays empty on 204).
  quarn::Status call(sys::Context& ctx, std::string_view method, std::string_view path,
                     const Query& query = {}, RequestBody body = {},
                     AnswerTarget answer = {}) const;

  // The two halves of call. A successful answer comes back with its body
  // open; the caller reads and closes it.
  Result<Request> newRequest(sys::Context& ctx, std::string_view method, std::string_view path,
                             const Query& query = {}, RequestBody body = {}) const;
  Result<sys::HttpResponse> send(const Request& req) const;

  // The named operations, one request each. Texts placed into a path are
  // escaped as one segment; an empty organisation, month or e-mail sends
  // nothing for it. The type quarn::Status is written out in full here
  // because one operation is called Status.

  Result<api::Info> Info(sys::Context& ctx) const;
  Result<api::Org> Org(sys::Context& ctx, std::string_view org) const;
  Result<api::Org> UpdateOrg(sys::Context& ctx, std::string_view org,
                             const api::UpdateOrgRequest& req) const;
  Result<api::AlertChannels> AlertChannels(sys::Context& ctx, std::string_view org) const;
  // An absent list or webhook leaves that channel unchanged.
  Result<api::AlertChannels> SetAlertChannels(sys::Context& ctx, std::string_view org,
                                              std::optional<std::vector<std::string>> emails,
                                              std::optional<std::string> webhook) const;
  Result<api::AlertTestResult> TestAlertChannels(sys::Context& ctx, std::string_view org) const;
  Result<api::Usage> Usage(sys::Context& ctx, std::string_view org, std::string_view month) const;
  Result<api::BillingStatus> Billing(sys::Context& ctx, std::string_view org) const;
  Result<api::BillingSetup> BillingSetup(sys::Context& ctx, std::string_view org,
                                         std::string_view email) const;
  Result<api::BillingPortal> BillingPortal(sys::Context& ctx, std::string_view org) const;
  Result<api::TokenList> ListTokens(sys::Context& ctx, std::string_view org) const;
  quarn::Status RevokeToken(sys::Context& ctx, std::string_view id) const;

  Result<api::AppList> ListApps(sys::Context& ctx, std::string_view org) const;
  Result<api::App> GetApp(sys::Context& ctx, std::string_view app) const;
  quarn::Status DeleteApp(sys::Context& ctx, std::string_view app) const;
  Result<api::AppStatus> Status(sys::Context& ctx, std::string_view app) const;
  Result<api::AppMetrics> Metrics(sys::Context& ctx, std::string_view app) const;
  Result<api::SecretList> ListSecrets(sys::Context& ctx, std::string_view app) const;
  Result<api::SecretsChanged> SetSecrets(sys::Context& ctx, std::string_view app,
                                         std::map<std::string, std::string> values,
                                         bool stage) const;
  Result<api::SecretsChanged> UnsetSecrets(sys::Context& ctx, std::string_view app,
                                           std::vector<std::string> names, bool stage) const;
  Result<api::Deployment> CreateDeployment(sys::Context& ctx, std::string_view app,
                                           const api::CreateDeploymentRequest& req) const;
  Result<api::Deployment> GetDeployment(sys::Context& ctx, std::string_view app,
                                        std::string_view id) const;
  Result<api::ReleaseList> ListReleases(sys::Context& ctx, std::string_view app) const;
  // Version 0 deploys the release before the live one again.
  Result<api::Deployment> Rollback(sys::Context& ctx, std::string_view app, int64_t version) const;
  Result<api::Deployment> Restart(sys::Context& ctx, std::string_view app) const;
  // An absent count or memory is left as it is; a count of 0 is sent.
  Result<api::Deployment> Scale(sys::Context& ctx, std::string_view app,
                                std::optional<int64_t> count,
                                std::optional<std::string> memory) const;
  Result<api::Cert> AddCert(sys::Context& ctx, std::string_view app,
                            std::string_view hostname) const;
  Result<api::CertList> ListCerts(sys::Context& ctx, std::string_view app) const;
  Result<api::Cert> GetCert(sys::Context& ctx, std::string_view app,
                            std::string_view hostname) const;
  quarn::Status DeleteCert(sys::Context& ctx, std::string_view app,
                           std::string_view hostname) const;
  Result<api::VolumeList> ListVolumes(sys::Context& ctx, std::string_view app) const;
  // An empty size or region is left to the server.
  Result<api::Volume> CreateVolume(sys::Context& ctx, std::string_view app, std::string_view name,
                                   std::string_view size, std::string_view region) const;
  Result<api::Volume> ExtendVolume(sys::Context& ctx, std::string_view app, std::string_view name,
                                   std::string_view size) const;
  quarn::Status DestroyVolume(sys::Context& ctx, std::string_view app, std::string_view name) const;

  // Opens the app's log feed; nothing of it is read here. The stream stays
  // bound to `ctx`.
  Result<LogStream> Logs(sys::Context& ctx, std::string_view app, const LogsOptions& options) const;

 private:
  friend Client New(std::string_view base, std::string token, const std::vector<Option>& options);
  friend Option WithHTTPClient(std::shared_ptr<sys::HttpTransport> hc);
  friend Option WithVersion(std::string_view version);
  friend Option WithBillingNotice(BillingHook hook);

  Client() = default;
  void noticeBilling(const sys::Headers& headers) const;
  // One call whose answer is returned as a T.
  template <class T>
  Result<T> fetch(sys::Context& ctx, std::string_view method, std::string_view path,
                  const Query& query = {}, RequestBody body = {}) const;

  std::string base_;
  std::string token_;
  std::string userAgent_;
  std::shared_ptr<sys::HttpTransport> hc_;
  BillingHook billing_;
};

// Trailing "/" are removed from `base`; the user agent is "quarn/dev" and the
// transport the platform's default until an option says otherwise.
Client New(std::string_view base, std::string token, const std::vector<Option>& options = {});

// "/v1/apps/" and the escaped app name, then "/" and each escaped segment.
std::string appPath(std::string_view app, std::initializer_list<std::string_view> segments = {});

}  // namespace quarn::client
