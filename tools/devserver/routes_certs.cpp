/*
 * Adds, lists, shows and deletes the certificates of an app. A new certificate is pending and has
 * no timer: the list and show handlers pass it through one helper that counts reads and settles it
 * as issued or failed. Handlers find the app from the first path segment, and the hostname, where
 * the path has one, from the second.
 */
#include <algorithm>

#include "access.h"
#include "api/certs.h"
#include "appconfig/validate.h"
#include "routes.h"
#include "rules.h"

namespace quarn::devserver {

namespace {

// Each read brings a pending certificate closer to its end: issued, or
// failed when the hostname holds the word "fail" (its DNS points elsewhere).
api::Cert read(const AppEntry& app, CertEntry& c) {
  // The count drops only while the state is pending, so a settled certificate keeps its result.
  // With readsUntilDone at 2, the first read leaves 1 and the second reaches 0 and settles it.
  if (c.cert.state == "pending" && --c.readsUntilDone <= 0) {
    if (c.cert.hostname.find("fail") != std::string::npos) {
      c.cert.state = "failed";
      c.cert.message = "the DNS of " + c.cert.hostname + " does not point at " + app.app.hostname;
    } else {
      c.cert.state = "issued";
      c.cert.message.clear();
    }
  }
  return c.cert;
}

// The pointer leads into app.certs, so use it before that list changes; null means no match.
CertEntry* findCert(AppEntry& app, const std::string& hostname) {
  for (CertEntry& c : app.certs) {
    if (c.cert.hostname == hostname) return &c;
  }
  return nullptr;
}

Reply addCert(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  AppEntry& a = **app;
  api::AddCertRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  Rules rules;
  rules.check(
      appconfig::ValidHostname(req.hostname), "body.hostname",
      "hostname must be a lowercase hostname of at most 253 characters, such as www.example.com");
  if (rules.broken()) return rules.reply();
  // The search covers every app, this one too, so a hostname that is already taken anywhere is
  // refused.
  for (const auto& [name, other] : call.store.apps) {
    for (const CertEntry& c : other.certs) {
      if (c.cert.hostname == req.hostname)
        return problem(409, req.hostname + " already belongs to app " + name);
    }
  }
  CertEntry c;
  c.cert.hostname = req.hostname;
  c.cert.app = a.app.name;
  c.cert.state = "pending";
  c.cert.message = "waiting for DNS";
  c.cert.dnsHint = "CNAME " + req.hostname + " to " + a.app.hostname;
  c.cert.createdAt = toTime(call.now);
  a.certs.push_back(c);
  // The answer skips read(), so creating a certificate does not count as a read of it.
  return ok(c.cert, 201);
}

Reply listCerts(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  api::CertList out;
  out.certs = api::List<api::Cert>(std::vector<api::Cert>{});
  // Listing counts as one read of each certificate, so it moves pending ones on just as getCert
  // does.
  for (CertEntry& c : (*app)->certs)
    out.certs.push_back(read(**app, c));
  return ok(out);
}

Reply getCert(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  CertEntry* c = findCert(**app, call.param(2));
  if (c == nullptr) return problem(404, "certificate for " + call.param(2) + " not found");
  return ok(read(**app, *c));
}

Reply deleteCert(Call& call) {
  auto app = appFor(call, call.param(1));
  if (!app) return app.error();
  std::string hostname = call.param(2);
  if (findCert(**app, hostname) == nullptr)
    return problem(404, "certificate for " + hostname + " not found");
  std::erase_if((*app)->certs, [&](const CertEntry& c) { return c.cert.hostname == hostname; });
  return noContent();
}

}  // namespace

void addCertRoutes(Router& r) {
  std::string app = std::string("/v1/apps/") + kSeg;
  r.post(app + "/certs", addCert);
  r.get(app + "/certs", listCerts);
  r.get(app + "/certs/" + kSeg, getCert);
  r.del(app + "/certs/" + kSeg, deleteCert);
}

}  // namespace quarn::devserver
