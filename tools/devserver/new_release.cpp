/*
 * Decides whether a release may start and then hands it to deployRelease. The billing stop is
 * checked first and the memory limit second, and the app is changed only after both pass, so a
 * refused release leaves its staged secrets staged.
 */
#include "new_release.h"

#include <algorithm>

#include "deployments.h"
#include "org_view.h"

namespace quarn::devserver {

namespace {

std::optional<Reply> memoryFits(const Call& call, const AppEntry& app,
                                const appconfig::Config& config) {
  const OrgEntry* org = call.store.org(app.app.org);
  // An organisation that is not in the store has no limit to compare with, so the release passes.
  if (org == nullptr) return std::nullopt;
  int64_t wanted = config.scale.count * instanceMemory(config);
  // The app's own live release is left out because the new one takes its place. With a limit of
  // 1000, others at 600 and 400 wanted, the sum equals the limit and passes.
  int64_t others = reservedMemory(call.store, app.app.org, app.app.name);
  int64_t limit = limitsOf(*org).memory;
  if (others + wanted <= limit) return std::nullopt;
  return problem(422, app.app.name + " would reserve " + sizeText(wanted) + " of memory, and " +
                          app.app.org + " may reserve " +
                          sizeText(std::max<int64_t>(0, limit - others)) + " more (limit " +
                          sizeText(limit) + ")");
}

}  // namespace

std::optional<Reply> deploysStopped(const Call& call, const AppEntry& app) {
  const OrgEntry* org = call.store.org(app.app.org);
  if (org == nullptr || org->org.billingState != "suspended") return std::nullopt;
  return problem(402,
                 "new deploys of " + app.app.org +
                     " are stopped because an invoice is unpaid; pay it with quarn billing portal");
}

std::expected<api::Deployment, Reply> newRelease(Call& call, AppEntry& app, std::string image,
                                                 appconfig::Config config) {
  if (auto stopped = deploysStopped(call, app)) return std::unexpected(*stopped);
  if (auto tooBig = memoryFits(call, app, config)) return std::unexpected(*tooBig);
  for (auto& [name, secret] : app.secrets)
    secret.staged = false;
  return deployRelease(call.store, app, std::move(image), std::move(config), call.caller().name,
                       call.now);
}

}  // namespace quarn::devserver
