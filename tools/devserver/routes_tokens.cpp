/*
 * Lists, creates and revokes API tokens within the reach of the caller. An operator reaches all of
 * them, an organisation token those of its own organisation, and an app token may only revoke
 * itself. App tokens carry the organisation of their app as well, so one comparison on the
 * organisation covers both kinds.
 */
#include <algorithm>

#include "access.h"
#include "routes.h"
#include "rules.h"

namespace quarn::devserver {

namespace {

Reply listTokens(Call& call) {
  const api::Token& t = call.caller();
  if (t.kind == "app") return problem(403, "an app token may not list tokens");
  // An empty org in the query counts as none, so no filter applies.
  std::string org = call.query("org").value_or("");
  if (!org.empty()) {
    auto o = orgFor(call, org);
    if (!o) return o.error();
  }
  api::TokenList out;
  out.tokens = api::List<api::Token>(std::vector<api::Token>{});
  for (const TokenEntry& e : call.store.tokens) {
    if (!org.empty() && e.token.org != org) continue;
    // Holds without the query filter too, so an organisation token that names no organisation
    // still gets only its own.
    if (t.kind == "org" && e.token.org != t.org) continue;
    out.tokens.push_back(e.token);
  }
  return ok(out);
}

Reply createToken(Call& call) {
  if (call.caller().kind == "app") return problem(403, "an app token may not create tokens");
  api::CreateTokenRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  // Operator tokens are not among the allowed kinds, so this route cannot make one.
  rules.check(req.kind == "org" || req.kind == "app", "body.kind", "kind must be org or app");
  rules.check(lengthWithin(req.name, 1, 200), "body.name", "name must be 1 to 200 characters");
  if (req.kind == "org")
    rules.check(!req.org.empty(), "body.org", "org is required for an organisation token");
  if (req.kind == "app")
    rules.check(!req.app.empty(), "body.app", "app is required for an app token");
  if (req.expiresAt) {
    // Strictly later than now: an expiry equal to the time of the call is refused.
    rules.check(req.expiresAt->unixNanos() > toTime(call.now).unixNanos(), "body.expires_at",
                "expires_at must lie in the future");
  }
  if (rules.broken()) return rules.reply();

  api::Token token;
  token.kind = req.kind;
  token.name = req.name;
  token.expiresAt = req.expiresAt;
  // The lookups wait until the rules have passed, as they need a name that is not empty. They also
  // take the caller into account through call, so access is decided there.
  if (req.kind == "org") {
    auto org = orgFor(call, req.org);
    if (!org) return org.error();
    token.org = (*org)->org.slug;
  } else {
    auto app = appFor(call, req.app);
    if (!app) return app.error();
    // For an app token the organisation may be left out; if given, it must be the one that owns
    // the app. This needs the app first, hence a second set of rules.
    Rules owner;
    owner.check(
        req.org.empty() || req.org == (*app)->app.org, "body.org",
        "app " + req.app + " belongs to organisation " + (*app)->app.org + ", not " + req.org);
    if (owner.broken()) return owner.reply();
    token.org = (*app)->app.org;
    token.app = (*app)->app.name;
  }
  std::string secret = call.store.addToken(token, call.now);
  // Relies on addToken putting the new entry last, as it returns just the secret and not the
  // stored record.
  return ok(api::CreatedToken{call.store.tokens.back().token, secret}, 201);
}

Reply revokeToken(Call& call) {
  std::string id = call.param(1);
  auto it = std::find_if(call.store.tokens.begin(), call.store.tokens.end(),
                         [&](const TokenEntry& e) { return e.token.id == id; });
  if (it == call.store.tokens.end()) return problem(404, "token " + id + " not found");
  const api::Token& t = call.caller();
  // Any kind of token may revoke itself, so this is worked out before the limits by kind, and each
  // of them leaves it out.
  bool own = it->token.id == t.id;
  if (!own && t.kind == "app") return problem(403, "an app token may only revoke itself");
  if (!own && t.kind == "org" && it->token.org != t.org) {
    return problem(
        403, "this token belongs to organisation " + t.org + ", and token " + id + " does not");
  }
  if (!own && t.kind == "org" && it->token.kind == "operator") {
    return problem(403, "only an operator token may revoke an operator token");
  }
  // Must come before the erase, which makes the iterator invalid.
  call.aboutOrg = it->token.org;
  call.store.tokens.erase(it);
  return noContent();
}

}  // namespace

void addTokenRoutes(Router& r) {
  r.get("/v1/tokens", listTokens);
  r.post("/v1/tokens", createToken);
  r.del(std::string("/v1/tokens/") + kSeg, revokeToken);
}

}  // namespace quarn::devserver
