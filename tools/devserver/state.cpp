/*
 * Builds the in-memory state the server answers from and finds things in it. The Store constructor
 * seeds servers, tokens, organisations and one app, going through the same addToken, addOrg and
 * addApp that later callers use. Lookups return pointers into the containers, or null when nothing
 * matches. Deployments and volumes have no timer here: they move on when advance is called with
 * the current time. No method here locks `mu`, so a caller that shares the store with other
 * threads must hold it.
 */
#include "state.h"

#include "deployments.h"
#include "random_text.h"
#include "sha256.h"

namespace quarn::devserver {

Time toTime(Clock::time_point t) {
  return Time::fromUnixNanos(
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

// Release 0 stands for an app with nothing live. The pointer leads into `releases`, so adding a
// release can invalidate it; the same goes for release().
const api::Release* AppEntry::liveRelease() const {
  if (app.release == 0) return nullptr;
  for (const api::Release& r : releases) {
    if (r.version == app.release) return &r;
  }
  return nullptr;
}

api::Release* AppEntry::release(int64_t version) {
  for (api::Release& r : releases) {
    if (r.version == version) return &r;
  }
  return nullptr;
}

namespace {

api::Server fleetServer(std::string name, std::string region, std::string owner, std::string state,
                        int64_t memoryMb, int64_t cpus, std::string address, Time created) {
  api::Server s;
  s.id = "srv_" + randomHex(8);
  s.name = std::move(name);
  s.region = std::move(region);
  s.owner = std::move(owner);
  s.addresses = api::List<std::string>(std::vector<std::string>{std::move(address)});
  s.memoryMb = memoryMb;
  s.cpus = cpus;
  s.state = std::move(state);
  s.createdAt = created;
  s.reservedMemoryMb = 1024;
  // A server of 4096 MB leaves 3072 MB for apps.
  s.appMemoryMb = memoryMb - s.reservedMemoryMb;
  return s;
}

appconfig::Config seededConfig() {
  appconfig::Config c;
  c.app = "web";
  c.org = "acme";
  c.http = appconfig::HTTP{.port = 8080, .forceHttps = true, .domains = {}, .check = std::nullopt};
  c.scale.count = 2;
  c.scale.memory = appconfig::Size{256 * appconfig::Size::kMB};
  c.deploy.strategy = "start-first";
  c.deploy.waitTimeout = appconfig::Duration{5 * appconfig::Duration::kMinute};
  c.stop.signal = "SIGTERM";
  c.stop.timeout = appconfig::Duration{10 * appconfig::Duration::kSecond};
  return c;
}

}  // namespace

Store::Store(const Options& options) : opts(options) {
  auto now = Clock::now();
  // Seeded records are dated nine days back.
  auto past = now - std::chrono::hours(24 * 9);
  Time created = toTime(past);

  // Addresses from the documentation range: nobody is ever contacted there.
  servers.push_back(
      fleetServer("fra-1", "fra", "platform", "ready", 16384, 8, "192.0.2.11", created));
  servers.back().lastSeenAt = toTime(now);
  // The LL matters: 200 << 30 would overflow a 32-bit int.
  servers.back().diskTotalBytes = 200LL << 30;
  servers.back().diskFreeBytes = 126LL << 30;
  servers.push_back(
      fleetServer("fra-2", "fra", "platform", "draining", 8192, 4, "192.0.2.12", created));
  servers.back().lastSeenAt = toTime(now);
  servers.back().diskTotalBytes = 100LL << 30;
  servers.back().diskFreeBytes = 9LL << 30;
  // This server gets no last-seen time and no disk figures, unlike the two above.
  servers.push_back(
      fleetServer("acme-1", "home", "acme", "ready", 4096, 2, "198.51.100.7", created));

  api::Token op;
  op.kind = "operator";
  op.name = "devserver operator";
  // The token entry keeps only a digest, so the plain secret has to be caught here.
  seeds_.operatorToken = addToken(op, past);

  OrgEntry& acme = addOrg("acme", "Acme", past);
  acme.org.maxApps = 10;
  acme.org.maxMemory = "8gb";
  acme.org.maxStorage = "20gb";
  // Runs after acme is added, so that a billing state for "acme" changes that entry. The other way
  // round, addOrg would replace the entry and lose the state.
  for (const auto& [slug, state] : opts.billingStates) {
    OrgEntry* o = org(slug);
    if (o == nullptr) o = &addOrg(slug, slug, past);
    o->org.billingState = state;
    // Both flags follow from the state: "past_due" sets them, "free" clears them.
    o->customer = o->subscription =
        state == "active" || state == "past_due" || state == "suspended";
  }

  api::Token orgToken;
  orgToken.kind = "org";
  orgToken.org = "acme";
  orgToken.name = "devserver acme";
  seeds_.orgToken = addToken(orgToken, past);

  AppEntry& web = addApp("web", "acme", past);
  deployRelease(*this, web, opts.registry + "/acme/web:v1", seededConfig(), "devserver acme", past);
  // The deployment started nine days ago, so any shorter run time has already passed when it is
  // brought up to now.
  advanceDeployments(web, now);

  api::Token appToken;
  appToken.kind = "app";
  appToken.org = "acme";
  appToken.app = "web";
  appToken.name = "devserver web";
  seeds_.appToken = addToken(appToken, past);
}

TokenEntry* Store::tokenBySecret(std::string_view secret) {
  std::string digest = sha256Hex(secret);
  for (TokenEntry& t : tokens) {
    if (t.secretDigest == digest) return &t;
  }
  return nullptr;
}

OrgEntry* Store::org(std::string_view slug) {
  // The maps compare with std::less<>, so a string_view is looked up without building a
  // std::string.
  auto it = orgs.find(slug);
  return it == orgs.end() ? nullptr : &it->second;
}

const OrgEntry* Store::org(std::string_view slug) const {
  auto it = orgs.find(slug);
  return it == orgs.end() ? nullptr : &it->second;
}

AppEntry* Store::app(std::string_view name) {
  auto it = apps.find(name);
  return it == apps.end() ? nullptr : &it->second;
}

std::string Store::addToken(api::Token token, Clock::time_point now) {
  // Reads the kind before the token is moved into the list below.
  std::string secret = newTokenSecret(token.kind);
  token.id = "tok_" + randomHex(12);
  token.createdAt = toTime(now);
  tokens.push_back(TokenEntry{std::move(token), sha256Hex(secret)});
  return secret;
}

OrgEntry& Store::addOrg(std::string slug, std::string name, Clock::time_point now) {
  OrgEntry e;
  e.org.id = "org_" + randomHex(12);
  e.org.slug = slug;
  e.org.name = std::move(name);
  e.org.createdAt = toTime(now);
  e.org.maxApps = 10;
  e.org.maxMemory = "4gb";
  e.org.maxStorage = "10gb";
  e.org.billingState = "free";
  // An entry already under this slug is replaced whole, with a new id and the default limits. The
  // reference survives later insertions, since a map does not move its elements.
  return orgs.insert_or_assign(std::move(slug), std::move(e)).first->second;
}

AppEntry& Store::addApp(std::string name, std::string org, Clock::time_point now) {
  AppEntry e;
  e.app.id = "app_" + randomHex(12);
  e.app.name = name;
  e.app.org = std::move(org);
  e.app.hostname = name + "." + opts.appDomain;
  e.app.createdAt = toTime(now);
  // As with addOrg, a name in use is overwritten, and its releases, secrets and volumes go with
  // it.
  return apps.insert_or_assign(std::move(name), std::move(e)).first->second;
}

void Store::advance(Clock::time_point now) {
  for (auto& [name, app] : apps) {
    advanceDeployments(app, now);
    for (VolumeEntry& v : app.volumes) {
      // A volume due exactly at `now` counts as ready.
      if (v.volume.state == "pending" && v.readyAt <= now) v.volume.state = "ready";
    }
  }
}

}  // namespace quarn::devserver
