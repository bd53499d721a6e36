/*
 * Lists, sets and unsets the secrets of an app, keeping a digest of each value instead of the
 * value. Both changing handlers follow the same path: check the body, ask whether deploys are
 * stopped if the change would deploy, edit the map, then let one helper start a release and build
 * the answer. Staging, or the lack of a live release, skips the release.
 */
#include "access.h"
#include "api/secrets.h"
#include "appconfig/validate.h"
#include "new_release.h"
#include "routes.h"
#include "rules.h"
#include "sha256.h"

namespace quarn::devserver {

namespace {

constexpr size_t kMaxValueBytes = 64 * 1024;

api::List<api::Secret> secretsOf(const AppEntry& app) {
  api::List<api::Secret> out(std::vector<api::Secret>{});
  for (const auto& [name, s] : app.secrets)
    out.push_back(api::Secret{name, s.digest, s.staged, s.updatedAt});
  return out;
}

// Without staging, a change is deployed at once when the app has a live
// release; before the first deploy it waits for that deploy.
Reply changed(Call& call, AppEntry& app, bool stage) {
  api::SecretsChanged out;
  const api::Release* live = app.liveRelease();
  if (!stage && live != nullptr) {
    // The secrets must already be changed when this runs, as the new release reuses the image and
    // config of the live one and differs only in them.
    auto d = newRelease(call, app, live->image, live->config);
    if (!d) return d.error();
    out.deployment = *d;
  }
  // Read after newRelease, so the list shows the secrets as they stand once the release has been
  // started.
  out.secrets = secretsOf(app);
  return ok(out);
}

Reply listSecrets(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  api::SecretList out;
  out.secrets = secretsOf(**app);
  return ok(out);
}

Reply setSecrets(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  api::SetSecretsRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  rules.check(!req.values.empty(), "body.values", "values must hold at least one secret");
  for (const auto& [name, value] : req.values) {
    rules.check(appconfig::matchesVariableName(name), "body.values." + name,
                "secret name must be letters, digits and underscores, not starting with a digit");
    rules.check(value.size() <= kMaxValueBytes, "body.values." + name,
                "value must be at most 65536 bytes");
  }
  if (rules.broken()) return rules.reply();
  // Asked before the map is touched, so this refusal leaves the secrets as they were. A staged
  // change, or one before the first deploy, starts no release and skips the question.
  if (!req.stage && a.liveRelease() != nullptr) {
    if (auto stopped = deploysStopped(call, a)) return *stopped;
  }
  for (const auto& [name, value] : req.values) {
    // Keeps the first 16 hex digits of the hash, which is 64 bits: enough to see that a value
    // changed. Setting an existing name replaces its entry and marks it staged again, even for an
    // equal value.
    a.secrets[name] = SecretEntry{sha256Hex(value).substr(0, 16), true, toTime(call.now)};
  }
  return changed(call, a, req.stage);
}

Reply unsetSecrets(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  api::UnsetSecretsRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  rules.check(!req.names.empty(), "body.names", "names must hold at least one name");
  for (size_t i = 0; i < req.names.size(); ++i) {
    // All names are checked before any is erased, so one unknown name rejects the whole request.
    rules.check(a.secrets.contains(req.names[i]), "body.names[" + std::to_string(i) + "]",
                "secret " + req.names[i] + " is not set");
  }
  if (rules.broken()) return rules.reply();
  if (!req.stage && a.liveRelease() != nullptr) {
    if (auto stopped = deploysStopped(call, a)) return *stopped;
  }
  // A name given twice passes the check twice; the second erase finds nothing and does no harm.
  for (const std::string& name : req.names)
    a.secrets.erase(name);
  return changed(call, a, req.stage);
}

}  // namespace

void addSecretRoutes(Router& r) {
  std::string app = std::string("/v1/apps/") + kSeg;
  r.get(app + "/secrets", listSecrets);
  r.post(app + "/secrets", setSecrets);
  r.post(app + "/secrets/unset", unsetSecrets);
}

}  // namespace quarn::devserver
