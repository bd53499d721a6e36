/*
 * Plays the card setup and works out monthly usage. startCardSetup sets a countdown on the
 * organisation, which readBillingStatus lowers until activate ends it. usageOf changes nothing: it
 * multiplies the memory each live release reserves by the hours already sealed, and prices what
 * exceeds the allowance.
 */
#include "billing.h"

#include <cmath>
#include <cstdio>

#include "deployments.h"

namespace quarn::devserver {

namespace {

constexpr int64_t kAllowanceGbHours = 200;
// usageOf also reports this price as the text "0.40", so both must change together.
constexpr double kPriceSek = 0.40;

void activate(OrgEntry& org) {
  org.customer = true;
  org.subscription = true;
  org.org.billingState = "active";
  // Minus one means that no setup is under way, so later reads leave the state alone.
  org.setupPollsLeft = -1;
}

double hoursBetween(Clock::time_point a, Clock::time_point b) {
  if (b <= a) return 0;
  return std::chrono::duration<double, std::ratio<3600>>(b - a).count();
}

double rounded(double v) {
  return std::round(v * 1000) / 1000;
}

Clock::time_point fromTime(const Time& t) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(t.unixNanos())));
}

}  // namespace

api::BillingStatus readBillingStatus(Store&, OrgEntry& org) {
  // With a count of 2, the first read leaves 1 and reports the old state; the second reaches 0 and
  // already reports "active".
  if (org.setupPollsLeft > 0 && --org.setupPollsLeft == 0) activate(org);
  return api::BillingStatus{org.org.slug, org.org.billingState, true, org.customer,
                            org.subscription};
}

void startCardSetup(Store& store, OrgEntry& org, std::string email) {
  if (!email.empty()) org.billingEmail = std::move(email);
  org.customer = true;
  org.setupPollsLeft = store.opts.billingPolls;
  // A count of 0 must be settled here, as reads act only on counts above 0.
  if (org.setupPollsLeft == 0) activate(org);
}

api::Usage usageOf(const Store& store, const OrgEntry& org, int year, unsigned month,
                   Clock::time_point now) {
  using namespace std::chrono;
  auto first = sys_days(std::chrono::year(year) / std::chrono::month(month) / 1);
  auto next = sys_days((std::chrono::year(year) / std::chrono::month(month) / 1) + months(1));
  Clock::time_point from = time_point_cast<Clock::duration>(first);
  Clock::time_point to = time_point_cast<Clock::duration>(next);

  api::Usage u;
  u.org = org.org.slug;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u", year, month);
  u.month = buf;
  u.from = toTime(from);
  u.to = toTime(to);
  u.apps = api::List<api::AppUsage>(std::vector<api::AppUsage>{});
  u.allowanceGbHours = kAllowanceGbHours;
  u.priceSek = "0.40";

  Clock::time_point sealed = to;
  // At 14:05 this gives 13:00, and from 14:10 on it gives 14:00. A month that is over is sealed up
  // to its end.
  if (now < to) sealed = floor<hours>(now - minutes(10));
  if (sealed > from) {
    u.sealedUntil = toTime(sealed);
    for (const auto& [name, app] : store.apps) {
      if (app.app.org != org.org.slug) continue;
      const api::Release* live = app.liveRelease();
      if (live == nullptr) continue;
      Clock::time_point start = std::max(from, fromTime(app.app.createdAt));
      // Two instances of 512 MiB reserve 1.0, which over 300 hours makes 300 GB-hours.
      double gb = static_cast<double>(live->config.scale.count * instanceMemory(live->config)) /
                  static_cast<double>(1LL << 30);
      double h = hoursBetween(start, sealed);
      if (h <= 0) continue;
      u.apps.push_back(api::AppUsage{name, rounded(gb * h), 0});
      // The total adds the unrounded values, so the rounding of single apps does not pile up.
      u.gbHours += gb * h;
    }
  }
  u.gbHours = rounded(u.gbHours);
  // 300 GB-hours leave 100 to pay for, an estimate of "40.00".
  double billable = std::max(0.0, u.gbHours - static_cast<double>(kAllowanceGbHours));
  std::snprintf(buf, sizeof buf, "%.2f", billable * kPriceSek);
  u.estimateSek = buf;
  return u;
}

}  // namespace quarn::devserver
