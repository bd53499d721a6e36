/*
 * Turns each API operation into one HTTP request and hands back the decoded answer or the error. A
 * method builds the path and, where needed, a query and a request record, and passes them to
 * fetch, which decodes into a new value; the deletions have no answer to decode and use call
 * directly. Logs builds and sends its request itself, because its answer is a stream that is read
 * after the method has returned.
 */
#include <string>

#include "client/client.h"

namespace quarn::client {

namespace {

// Longer organisation paths append fixed text to this. Escaping keeps the name one segment: "a/b"
// gives /v1/orgs/a%2Fb, so a name cannot reach into those longer paths.
std::string orgPath(std::string_view org) {
  return "/v1/orgs/" + escapePathSegment(org);
}

// The query of operations that may be limited to one organisation.
Query orgQuery(std::string_view org) {
  // Leaves the parameter out altogether; an org= with nothing behind it would be a different
  // query.
  if (org.empty()) return {};
  return {{"org", {std::string(org)}}};
}

}  // namespace

// The shape shared by operations that return a record: T names what the answer is decoded into.
// The body holds only the address of the caller's record, so that record has to stay alive until
// this returns.
template <class T>
Result<T> Client::fetch(sys::Context& ctx, std::string_view method, std::string_view path,
                        const Query& query, RequestBody body) const {
  T out;
  // call fills out through its address. On failure out is dropped, so a partly filled record never
  // reaches the caller.
  if (auto st = call(ctx, method, path, query, body, &out); !st) return fail(st.error());
  return out;
}

Result<api::Info> Client::Info(sys::Context& ctx) const {
  return fetch<api::Info>(ctx, "GET", "/v1/info");
}

Result<api::Org> Client::Org(sys::Context& ctx, std::string_view org) const {
  return fetch<api::Org>(ctx, "GET", orgPath(org));
}

Result<api::Org> Client::UpdateOrg(sys::Context& ctx, std::string_view org,
                                   const api::UpdateOrgRequest& req) const {
  // The {} stands for no query; it is spelled out only to reach the body parameter behind it.
  return fetch<api::Org>(ctx, "PATCH", orgPath(org), {}, &req);
}

Result<api::AlertChannels> Client::AlertChannels(sys::Context& ctx, std::string_view org) const {
  return fetch<api::AlertChannels>(ctx, "GET", orgPath(org) + "/alerts");
}

Result<api::AlertChannels> Client::SetAlertChannels(sys::Context& ctx, std::string_view org,
                                                    std::optional<std::vector<std::string>> emails,
                                                    std::optional<std::string> webhook) const {
  // Both are moved in as they are, so the record still tells nullopt from an empty list or an
  // empty text.
  api::SetAlertChannelsRequest req{std::move(emails), std::move(webhook)};
  return fetch<api::AlertChannels>(ctx, "PATCH", orgPath(org) + "/alerts", {}, &req);
}

Result<api::AlertTestResult> Client::TestAlertChannels(sys::Context& ctx,
                                                       std::string_view org) const {
  return fetch<api::AlertTestResult>(ctx, "POST", orgPath(org) + "/alerts/test");
}

Result<api::Usage> Client::Usage(sys::Context& ctx, std::string_view org,
                                 std::string_view month) const {
  Query query;
  // An empty month sends no month parameter at all.
  if (!month.empty()) query["month"] = {std::string(month)};
  return fetch<api::Usage>(ctx, "GET", orgPath(org) + "/usage", query);
}

Result<api::BillingStatus> Client::Billing(sys::Context& ctx, std::string_view org) const {
  return fetch<api::BillingStatus>(ctx, "GET", orgPath(org) + "/billing");
}

Result<api::BillingSetup> Client::BillingSetup(sys::Context& ctx, std::string_view org,
                                               std::string_view email) const {
  api::BillingSetupRequest req{std::string(email)};
  return fetch<api::BillingSetup>(ctx, "POST", orgPath(org) + "/billing/setup", {}, &req);
}

Result<api::BillingPortal> Client::BillingPortal(sys::Context& ctx, std::string_view org) const {
  return fetch<api::BillingPortal>(ctx, "POST", orgPath(org) + "/billing/portal");
}

Result<api::TokenList> Client::ListTokens(sys::Context& ctx, std::string_view org) const {
  return fetch<api::TokenList>(ctx, "GET", "/v1/tokens", orgQuery(org));
}

// Inside Client the plain name Status is the method that asks for an app's status, hence
// quarn::Status for the result type here and in the other deletions.
quarn::Status Client::RevokeToken(sys::Context& ctx, std::string_view id) const {
  // A token is addressed by its id alone, without an organisation. An id of ".." is sent as %2E%2E
  // and so stays below /v1/tokens/.
  return call(ctx, "DELETE", "/v1/tokens/" + escapePathSegment(id));
}

Result<api::AppList> Client::ListApps(sys::Context& ctx, std::string_view org) const {
  return fetch<api::AppList>(ctx, "GET", "/v1/apps", orgQuery(org));
}

Result<api::App> Client::GetApp(sys::Context& ctx, std::string_view app) const {
  return fetch<api::App>(ctx, "GET", appPath(app));
}

quarn::Status Client::DeleteApp(sys::Context& ctx, std::string_view app) const {
  return call(ctx, "DELETE", appPath(app));
}

Result<api::AppStatus> Client::Status(sys::Context& ctx, std::string_view app) const {
  return fetch<api::AppStatus>(ctx, "GET", appPath(app, {"status"}));
}

Result<api::AppMetrics> Client::Metrics(sys::Context& ctx, std::string_view app) const {
  return fetch<api::AppMetrics>(ctx, "GET", appPath(app, {"metrics"}));
}

Result<api::SecretList> Client::ListSecrets(sys::Context& ctx, std::string_view app) const {
  return fetch<api::SecretList>(ctx, "GET", appPath(app, {"secrets"}));
}

Result<api::SecretsChanged> Client::SetSecrets(sys::Context& ctx, std::string_view app,
                                               std::map<std::string, std::string> values,
                                               bool stage) const {
  // values is this method's own copy, so it can be moved into the record and must not be used
  // after this line.
  api::SetSecretsRequest req{api::TextMap(std::move(values)), stage};
  return fetch<api::SecretsChanged>(ctx, "POST", appPath(app, {"secrets"}), {}, &req);
}

Result<api::SecretsChanged> Client::UnsetSecrets(sys::Context& ctx, std::string_view app,
                                                 std::vector<std::string> names, bool stage) const {
  api::UnsetSecretsRequest req{api::List<std::string>(std::move(names)), stage};
  // Removal is a POST to a path of its own, with the names in the body, so one request can unset
  // several.
  return fetch<api::SecretsChanged>(ctx, "POST", appPath(app, {"secrets", "unset"}), {}, &req);
}

Result<api::Deployment> Client::CreateDeployment(sys::Context& ctx, std::string_view app,
                                                 const api::CreateDeploymentRequest& req) const {
  return fetch<api::Deployment>(ctx, "POST", appPath(app, {"deployments"}), {}, &req);
}

Result<api::Deployment> Client::GetDeployment(sys::Context& ctx, std::string_view app,
                                              std::string_view id) const {
  return fetch<api::Deployment>(ctx, "GET", appPath(app, {"deployments", id}));
}

Result<api::ReleaseList> Client::ListReleases(sys::Context& ctx, std::string_view app) const {
  return fetch<api::ReleaseList>(ctx, "GET", appPath(app, {"releases"}));
}

Result<api::Deployment> Client::Rollback(sys::Context& ctx, std::string_view app,
                                         int64_t version) const {
  api::RollbackRequest req{version};
  return fetch<api::Deployment>(ctx, "POST", appPath(app, {"rollback"}), {}, &req);
}

Result<api::Deployment> Client::Restart(sys::Context& ctx, std::string_view app) const {
  return fetch<api::Deployment>(ctx, "POST", appPath(app, {"restart"}));
}

Result<api::Deployment> Client::Scale(sys::Context& ctx, std::string_view app,
                                      std::optional<int64_t> count,
                                      std::optional<std::string> memory) const {
  // The two are independent: a nullopt stays absent in the record, while a count of 0 is a value
  // of its own.
  api::ScaleRequest req{count, std::move(memory)};
  return fetch<api::Deployment>(ctx, "POST", appPath(app, {"scale"}), {}, &req);
}

Result<api::Cert> Client::AddCert(sys::Context& ctx, std::string_view app,
                                  std::string_view hostname) const {
  api::AddCertRequest req{std::string(hostname)};
  return fetch<api::Cert>(ctx, "POST", appPath(app, {"certs"}), {}, &req);
}

Result<api::CertList> Client::ListCerts(sys::Context& ctx, std::string_view app) const {
  return fetch<api::CertList>(ctx, "GET", appPath(app, {"certs"}));
}

Result<api::Cert> Client::GetCert(sys::Context& ctx, std::string_view app,
                                  std::string_view hostname) const {
  return fetch<api::Cert>(ctx, "GET", appPath(app, {"certs", hostname}));
}

quarn::Status Client::DeleteCert(sys::Context& ctx, std::string_view app,
                                 std::string_view hostname) const {
  return call(ctx, "DELETE", appPath(app, {"certs", hostname}));
}

Result<api::VolumeList> Client::ListVolumes(sys::Context& ctx, std::string_view app) const {
  return fetch<api::VolumeList>(ctx, "GET", appPath(app, {"volumes"}));
}

Result<api::Volume> Client::CreateVolume(sys::Context& ctx, std::string_view app,
                                         std::string_view name, std::string_view size,
                                         std::string_view region) const {
  // The record is filled by position and all three fields are built from text, so the compiler
  // would not notice two of them swapped.
  api::CreateVolumeRequest req{std::string(name), std::string(size), std::string(region)};
  return fetch<api::Volume>(ctx, "POST", appPath(app, {"volumes"}), {}, &req);
}

Result<api::Volume> Client::ExtendVolume(sys::Context& ctx, std::string_view app,
                                         std::string_view name, std::string_view size) const {
  api::ExtendVolumeRequest req{std::string(size)};
  return fetch<api::Volume>(ctx, "POST", appPath(app, {"volumes", name, "extend"}), {}, &req);
}

quarn::Status Client::DestroyVolume(sys::Context& ctx, std::string_view app,
                                    std::string_view name) const {
  return call(ctx, "DELETE", appPath(app, {"volumes", name}));
}

// The returned stream owns the open answer and keeps a pointer to ctx, so ctx must outlive it.
// Once ctx is cancelled, a failed read of the stream is reported as a cancellation.
Result<LogStream> Client::Logs(sys::Context& ctx, std::string_view app,
                               const LogsOptions& options) const {
  Query query;
  // An option is sent only when it asks for something. With follow set and lines at 50,
  // encodeQuery gives follow=true&lines=50, in the map's key order; lines of 0 or -1 is left out.
  if (options.follow) query["follow"] = {"true"};
  if (!options.instance.empty()) query["instance"] = {options.instance};
  if (options.lines > 0) query["lines"] = {std::to_string(options.lines)};

  // This does not go through fetch: the answer is many JSON values over time, so there is no
  // single record to decode, and the Accept header has to be set before sending.
  auto req = newRequest(ctx, "GET", appPath(app, {"logs"}), query);
  if (!req) return fail(req.error());
  req->setHeader("Accept", "application/x-ndjson");
  auto resp = send(*req);
  if (!resp) return fail(resp.error());
  return LogStream(std::move(resp->body), ctx);
}

}  // namespace quarn::client
