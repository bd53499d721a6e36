/*
 * Answers the billing requests of an organisation and serves two plain pages in place of a payment
 * provider's. Setup and portal return links to those pages, built from the store's baseUrl. The
 * pages change nothing: a setup is started by the POST itself and moves on through later status
 * reads. Each API handler starts with orgFor and returns its error unchanged.
 */
#include "access.h"
#include "billing.h"
#include "random_text.h"
#include "routes.h"
#include "rules.h"

namespace quarn::devserver {

namespace {

bool plausibleEmail(const std::string& s) {
  auto at = s.find('@');
  // A rough check: there must be something on both sides of the first '@', so "a@b" passes while
  // "@b" and "a@" do not.
  return s.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < s.size();
}

Reply billing(Call& call) {
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  // Reads after a card setup count towards billingPolls, so this GET can change the organisation's
  // state.
  return ok(readBillingStatus(call.store, **org));
}

Reply setup(Call& call) {
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  OrgEntry& o = **org;
  api::BillingSetupRequest req;
  if (auto bad = readBody(call, req)) return *bad;
  // Tested after the body is read, so a malformed body gets its 400 even when billing is off.
  if (o.org.billingState == "exempt")
    return problem(409, "billing is off for organisation " + o.org.slug);
  Rules rules;
  // The e-mail may be left out once the organisation has one on record; startCardSetup then
  // receives an empty string.
  if (req.email.empty()) {
    rules.check(!o.billingEmail.empty(), "body.email",
                "email is needed the first time, for invoices and payment mail");
  } else {
    rules.check(plausibleEmail(req.email), "body.email",
                "email must be an e-mail address of at most 254 characters");
  }
  if (rules.broken()) return rules.reply();
  startCardSetup(call.store, o, req.email);
  // The session value is drawn for the link alone and is not stored here; the checkout page does
  // not look at it.
  return ok(api::BillingSetup{
      o.org.slug, call.store.baseUrl + "/checkout/" + o.org.slug + "?session=" + randomHex(16)});
}

Reply portal(Call& call) {
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  const OrgEntry& o = **org;
  // The portal needs a customer, which an organisation lacks until it has a card.
  if (!o.customer) {
    return problem(
        409, "organisation " + o.org.slug + " has no card yet; add one with quarn billing setup");
  }
  return ok(api::BillingPortal{
      o.org.slug, call.store.baseUrl + "/portal/" + o.org.slug + "?session=" + randomHex(16)});
}

Reply usage(Call& call) {
  auto org = orgFor(call, call.param(1));
  if (!org) return org.error();
  using namespace std::chrono;
  // The default month is the current one in UTC, so near midnight it can differ from the caller's
  // local month.
  auto today = year_month_day(floor<days>(call.now));
  int year = static_cast<int>(today.year());
  unsigned month = static_cast<unsigned>(today.month());
  if (auto m = call.query("month")) {
    // The shape is checked character by character before std::stoi runs, so it sees nothing but
    // digits and cannot throw. "2026-1" fails on its length, and "2026-13" passes here but fails
    // the month rule below.
    bool shaped = m->size() == 7 && (*m)[4] == '-';
    for (size_t i = 0; shaped && i < 7; ++i)
      shaped = i == 4 || ((*m)[i] >= '0' && (*m)[i] <= '9');
    int y = shaped ? std::stoi(m->substr(0, 4)) : 0;
    int mo = shaped ? std::stoi(m->substr(5, 2)) : 0;
    Rules rules;
    // Times are kept in nanoseconds, which reach to 2262.
    rules.check(shaped && mo >= 1 && mo <= 12 && y >= 1970 && y <= 2199, "query.month",
                "month must be YYYY-MM from 1970-01 to 2199-12, such as 2026-12");
    if (rules.broken()) return rules.reply();
    year = y;
    month = static_cast<unsigned>(mo);
  }
  return ok(usageOf(call.store, **org, year, month, call.now));
}

// Both texts go into the markup as they are, so callers must pass text that is already valid HTML;
// the two below pass literals.
std::string page(const std::string& title, const std::string& text) {
  return "<!doctype html><title>" + title + "</title><h1>" + title + "</h1><p>" + text + "</p>\n";
}

}  // namespace

void addBillingRoutes(Router& r) {
  std::string org = std::string("/v1/orgs/") + kSeg;
  r.get(org + "/billing", billing);
  r.post(org + "/billing/setup", setup);
  r.post(org + "/billing/portal", portal);
  r.get(org + "/usage", usage);
  // Stand-ins for the payment provider's pages, which the client only prints.
  r.page("/checkout/([a-z0-9-]+)", [](const httplib::Request&) {
    return page("Add a card",
                "This stand-in server needs no card: the setup completes by itself after a few "
                "billing status reads.");
  });
  r.page("/portal/([a-z0-9-]+)", [](const httplib::Request&) {
    return page("Billing portal", "This stand-in server keeps no cards or invoices.");
  });
}

}  // namespace quarn::devserver
