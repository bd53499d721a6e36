/*
 * Implements the two commands that hand out payment pages. Both resolve the organisation from
 * --org or the caller, request a page from the API and print its link. Setup then polls the
 * billing status until a subscription is active or the time limit is reached, while portal ends
 * after printing. The flag values arrive through shared pointers that are read only when a command
 * runs.
 */
#include <fmt/format.h>

#include <chrono>
#include <tuple>

#include "appconfig/duration.h"
#include "cli/auth.h"
#include "cli/billing.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/settings.h"

namespace quarn::cli {

namespace {

// How long the card setup waits for Stripe's confirmation.
constexpr std::chrono::minutes kConfirmLimit(10);
// Stripe takes its time; asking more often only loads the API.
constexpr int kPollsPerCheck = 3;

// A zero or negative PollInterval falls back to one second, so the wait loop always pauses. That
// fallback gives 3 * 1 s = 3 s between checks; a PollInterval of 10 ms gives 30 ms.
std::chrono::nanoseconds checkInterval(const Env& env) {
  std::chrono::nanoseconds base = env.PollInterval > std::chrono::nanoseconds::zero()
                                      ? env.PollInterval
                                      : std::chrono::seconds(1);
  return kPollsPerCheck * base;
}

// Adds whole seconds and keeps the nanos. Minutes convert without loss, so ten minutes add 600 to
// unixSeconds.
Time plus(Time t, std::chrono::seconds d) {
  t.unixSeconds += d.count();
  return t;
}

// Seconds decide and nanos break a tie: {100, 5} is earlier than {100, 9}. Equal times give false,
// so the deadline itself counts as reached.
bool earlier(const Time& a, const Time& b) {
  return std::tie(a.unixSeconds, a.nanos) < std::tie(b.unixSeconds, b.nanos);
}

// Any failed request ends the command, also during the wait; there is no retry.
Status runSetup(const Env& env, cmdline::Command& cmd, const std::string& orgFlag,
                const std::string& email) {
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  sys::Context& ctx = cmd.context();
  Result<std::string> slug = orgOrCaller(cmd, *api, orgFlag);
  if (!slug) return fail(slug.error());
  // The flush after the message matters: the user needs the link on screen before the wait starts.
  Result<api::BillingSetup> page = api->BillingSetup(ctx, *slug, email);
  if (!page) return fail(page.error());
  *env.Stdout << escapeControls(fmt::format(
                     "Open this page to add a card for {}:\n\n  {}\n\nWaiting for Stripe to "
                     "confirm...\n",
                     page->org, page->url))
              << sys::flush;

  const Time deadline = plus(env.Now(), kConfirmLimit);
  for (;;) {
    // The first check comes before any pause, so an organisation that already has an active
    // subscription finishes at once.
    Result<api::BillingStatus> billing = api->Billing(ctx, *slug);
    if (!billing) return fail(billing.error());
    // Both are required; an active state without a subscription keeps the loop waiting.
    if (billing->state == "active" && billing->subscription) {
      // Fetched only after the confirmation, so that the line printed next is built from the
      // organisation's current data.
      Result<api::Org> org = api->Org(ctx, *slug);
      if (!org) return fail(org.error());
      *env.Stdout << "Card saved. " << escapeControls(billingLine(*org)) << "\n" << sys::flush;
      return {};
    }
    // Tested after the check, so one check always runs at or past the deadline. With 3 s pauses, a
    // check at 9:59 waits once more and the one at about 10:02 is the last.
    if (!earlier(env.Now(), deadline)) break;
    if (ctx.waitFor(checkInterval(env))) return fail(Error::canceled());
  }
  // Duration counts nanoseconds. Deriving it from kConfirmLimit keeps the message in step with the
  // real limit.
  const appconfig::Duration limit{std::chrono::nanoseconds(kConfirmLimit).count()};
  return fail(Error::plain(
      fmt::format("Stripe has not confirmed a card for {} after {}; if you finished the page, run "
                  "quarn billing in a minute to check",
                  *slug, limit.str())));
}

Status runPortal(const Env& env, cmdline::Command& cmd, const std::string& orgFlag) {
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Result<std::string> slug = orgOrCaller(cmd, *api, orgFlag);
  if (!slug) return fail(slug.error());
  Result<api::BillingPortal> page = api->BillingPortal(cmd.context(), *slug);
  if (!page) return fail(page.error());
  *env.Stdout << escapeControls(fmt::format(
                     "Open this page within 5 minutes to manage billing for {}:\n\n  {}\n",
                     page->org, page->url))
              << sys::flush;
  return {};
}

}  // namespace

std::unique_ptr<cmdline::Command> newBillingSetupCmd(const Env& env,
                                                     std::shared_ptr<const std::string> org) {
  auto cmd =
      std::make_unique<cmdline::Command>("setup [--org <slug>] [--email <address>]",
                                         "Add a card, which raises the organisation's limits");
  cmd->longHelp =
      "Opens a Stripe page where you add a card, a billing address and a VAT number.\n"
      "Quarn bills memory by the GB-hour each month, after the month ends; the first\n"
      "200 GB-hours a month are free. The first time, --email is the address that\n"
      "gets invoices and payment mail.\n"
      "\n"
      "The command waits up to ten minutes for Stripe to confirm. Ctrl-C stops\n"
      "waiting; the page keeps working, and quarn billing shows the result.";
  // The flag parser writes through the raw pointer; the copy held by run keeps the string alive as
  // long as the command.
  auto email = std::make_shared<std::string>();
  cmd->flags().stringVar(email.get(), "email", 0, "",
                         "Address for invoices and payment mail. Needed the first time only");
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, org, email](cmdline::Command& self, const std::vector<std::string>&) {
    return runSetup(env, self, *org, *email);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newBillingPortalCmd(const Env& env,
                                                      std::shared_ptr<const std::string> org) {
  auto cmd = std::make_unique<cmdline::Command>("portal [--org <slug>]",
                                                "Change the card, and pay or download invoices");
  cmd->longHelp =
      "Prints a link to Stripe's customer portal for the organisation. There you\n"
      "change the card, the billing address and the VAT number, pay an open invoice\n"
      "and download earlier ones. The link works for 5 minutes; run the command\n"
      "again for a new one. The organisation needs a card first: quarn billing setup.";
  cmd->args = args(cmdline::NoArgs());
  // Captures the pointer and not the text, because --org is parsed only after this function has
  // returned.
  cmd->run = [&env, org](cmdline::Command& self, const std::vector<std::string>&) {
    return runPortal(env, self, *org);
  };
  return cmd;
}

}  // namespace quarn::cli
