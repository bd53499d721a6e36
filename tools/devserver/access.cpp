/*
 * Finds the organisation or app a request is about and decides whether the caller's token may act
 * on it. A refusal comes back as a finished Reply. An unknown name gives 404 before the token is
 * looked at, and aboutOrg is set before the checks, so it is there for a 403 too.
 */
#include "access.h"

#include <string>

namespace quarn::devserver {

bool unpaidState(std::string_view billingState) {
  return billingState == "past_due" || billingState == "suspended";
}

// An empty result means the caller may go on.
std::optional<Reply> operatorOnly(const Call& call, std::string_view what) {
  if (call.caller().kind == "operator") return std::nullopt;
  return problem(403, "only an operator token may " + std::string(what));
}

std::expected<OrgEntry*, Reply> orgFor(Call& call, std::string_view slug) {
  OrgEntry* org = call.store.org(slug);
  if (org == nullptr)
    return std::unexpected(problem(404, "organisation " + std::string(slug) + " not found"));
  call.aboutOrg = org->org.slug;
  const api::Token& t = call.caller();
  if (t.kind == "operator") return org;
  if (t.kind == "app") {
    return std::unexpected(problem(403, "an app token may only manage its app " + t.app));
  }
  if (t.org != org->org.slug) {
    return std::unexpected(
        problem(403, "this token belongs to organisation " + t.org + ", not " + org->org.slug));
  }
  return org;
}

std::expected<AppEntry*, Reply> appFor(Call& call, std::string_view name) {
  AppEntry* app = call.store.app(name);
  if (app == nullptr)
    return std::unexpected(problem(404, "app " + std::string(name) + " not found"));
  call.aboutOrg = app->app.org;
  const api::Token& t = call.caller();
  if (t.kind == "operator") return app;
  // An app token for this very app passes here but must still match the app's organisation below.
  if (t.kind == "app" && t.app != app->app.name) {
    return std::unexpected(problem(403, "this token may only manage the app " + t.app));
  }
  if (t.org != app->app.org) {
    return std::unexpected(
        problem(403, "this token belongs to organisation " + t.org + ", not " + app->app.org));
  }
  return app;
}

}  // namespace quarn::devserver
