// quarn billing: where an organisation stands, its monthly usage, card setup
// and the customer portal.
#pragma once

#include <memory>
#include <string>

#include "api/billing.h"
#include "api/orgs.h"
#include "cli/env.h"
#include "cmdline/command.h"

namespace quarn::cli {

// `quarn billing` with its subcommands usage, setup and portal; --org is
// inherited by all of them.
std::unique_ptr<cmdline::Command> newBillingCmd(const Env& env);

// One sentence on the organisation's billing state and limits, no newline.
std::string billingLine(const api::Org& org);
// The limits that hold now: "3 apps, 1gb" or "3 apps, 1gb, 5gb of volumes".
std::string limitsText(const api::Org& org);
// The usage report of one month on standard output.
void printUsage(const Env& env, const api::Usage& usage);

// The subcommands that deal with payment pages; `org` is the value of the
// inherited --org flag.
std::unique_ptr<cmdline::Command> newBillingSetupCmd(const Env& env,
                                                     std::shared_ptr<const std::string> org);
std::unique_ptr<cmdline::Command> newBillingPortalCmd(const Env& env,
                                                      std::shared_ptr<const std::string> org);

}  // namespace quarn::cli
