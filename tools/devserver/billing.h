// Billing as the stand-in plays it: a card setup completes after a few reads
// of the billing status, and usage is worked out from what the apps reserve.
#pragma once

#include <expected>
#include <string>

#include "api/billing.h"
#include "state.h"

namespace quarn::devserver {

// The status as of this read; a setup under way counts the read and turns
// the organisation active with a subscription on its last one.
api::BillingStatus readBillingStatus(Store& store, OrgEntry& org);

// Starts a card setup; it completes after the configured number of reads.
void startCardSetup(Store& store, OrgEntry& org, std::string email);

// Usage of `month` (YYYY-MM) until `now`. Hours count once they are ten
// minutes over.
api::Usage usageOf(const Store& store, const OrgEntry& org, int year, unsigned month,
                   Clock::time_point now);

}  // namespace quarn::devserver
