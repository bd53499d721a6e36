// An organisation's billing state, monthly usage and payment pages.
#pragma once

#include <cstdint>
#include <optional>

#include "api/record.h"

namespace quarn::api {

// Carries billing data: usage per app and per organisation for one month, the billing state, and
// the setup and portal answers. Figures pass straight between JSON and the structs. No total is
// computed here, so the organisation's sums match the per-app rows only as far as the sender made
// them match.
struct AppUsage {
  std::string app;
  double gbHours = 0;
  double ownServerGbHours = 0;
  friend bool operator==(const AppUsage&, const AppUsage&) = default;
};

constexpr auto jsonFields(std::type_identity<AppUsage>) {
  return std::tuple{field("app", &AppUsage::app), field("gb_hours", &AppUsage::gbHours),
                    field("own_server_gb_hours", &AppUsage::ownServerGbHours)};
}

struct Usage {
  std::string org;
  std::string month;
  Time from;
  Time to;
  // Being optional, this can be unset without borrowing a zero Time for it; unset drops the key,
  // whereas from and to are written whatever they hold.
  std::optional<Time> sealedUntil;
  List<AppUsage> apps;
  // Compared exactly by operator==, so a total summed again in another order may count as
  // different in the last bits.
  double gbHours = 0;
  double ownServerGbHours = 0;
  // A whole number, unlike the gbHours it sits beside; comparing the two converts this one to
  // double, which is exact up to 2^53.
  int64_t allowanceGbHours = 0;
  // Price and estimate stay text, so their decimals are kept as received with no binary rounding;
  // arithmetic on them needs a parse first.
  std::string priceSek;
  std::string estimateSek;
  friend bool operator==(const Usage&, const Usage&) = default;
};

constexpr auto jsonFields(std::type_identity<Usage>) {
  return std::tuple{field("org", &Usage::org),
                    field("month", &Usage::month),
                    field("from", &Usage::from),
                    field("to", &Usage::to),
                    field("sealed_until", &Usage::sealedUntil, Omit::Absent),
                    field("apps", &Usage::apps),
                    field("gb_hours", &Usage::gbHours),
                    field("own_server_gb_hours", &Usage::ownServerGbHours),
                    field("allowance_gb_hours", &Usage::allowanceGbHours),
                    field("price_sek", &Usage::priceSek),
                    field("estimate_sek", &Usage::estimateSek)};
}

struct BillingStatus {
  std::string org;
  std::string state;
  // The three flags are independent: no line here ties them to one another or to state, so
  // decoding can yield any mix.
  bool configured = false;
  bool customer = false;
  bool subscription = false;
  friend bool operator==(const BillingStatus&, const BillingStatus&) = default;
};

constexpr auto jsonFields(std::type_identity<BillingStatus>) {
  return std::tuple{field("org", &BillingStatus::org), field("state", &BillingStatus::state),
                    field("configured", &BillingStatus::configured),
                    field("customer", &BillingStatus::customer),
                    field("subscription", &BillingStatus::subscription)};
}

struct BillingSetupRequest {
  std::string email;
  friend bool operator==(const BillingSetupRequest&, const BillingSetupRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<BillingSetupRequest>) {
  // Email is the only field and is dropped when empty, so a default request encodes as an empty
  // object.
  return std::tuple{field("email", &BillingSetupRequest::email, Omit::Empty)};
}

struct BillingSetup {
  std::string org;
  std::string url;
  friend bool operator==(const BillingSetup&, const BillingSetup&) = default;
};

constexpr auto jsonFields(std::type_identity<BillingSetup>) {
  return std::tuple{field("org", &BillingSetup::org), field("url", &BillingSetup::url)};
}

// Same layout as BillingSetup but a type of its own, so the compiler rejects one passed for the
// other, and each can gain members without changing the other's JSON.
struct BillingPortal {
  std::string org;
  std::string url;
  friend bool operator==(const BillingPortal&, const BillingPortal&) = default;
};

constexpr auto jsonFields(std::type_identity<BillingPortal>) {
  return std::tuple{field("org", &BillingPortal::org), field("url", &BillingPortal::url)};
}

}  // namespace quarn::api
