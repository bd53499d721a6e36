#include "cli/billing.h"

#include <fmt/format.h>

#include <array>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/text.h"
#include "cli/auth.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/settings.h"
#include "sys/clock.h"

namespace quarn::cli {

namespace {

// Indexed by month number minus one. The first three letters also serve as the short name, so
// September gives Sep.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Compares with the ASCII digits directly, so the result does not depend on the locale and a
// negative char is no problem.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The month number of "YYYY-MM", or 0 when the text is anything else.
int monthOf(std::string_view text) {
  // The length is tested first, which makes the fixed positions read below valid.
  if (text.size() != 7 || text[4] != '-') return 0;
  // Position 4 is left out because it holds the dash.
  for (size_t i : {0, 1, 2, 3, 5, 6}) {
    if (!isDigit(text[i])) return 0;
  }
  // For "2026-12" this is 1 * 10 + 2 = 12. "2026-00" and "2026-13" have the right shape but give 0
  // and 13, which the range check turns into 0.
  int month = (text[5] - '0') * 10 + (text[6] - '0');
  return month >= 1 && month <= 12 ? month : 0;
}

// "December 2026"; a month the server wrote some other way is shown as sent.
std::string monthTitle(std::string_view text) {
  int month = monthOf(text);
  // Zero has to be caught before the lookup, where it would become an index below the start of the
  // table.
  if (month == 0) return std::string(text);
  return fmt::format("{} {}", kMonthNames[month - 1], text.substr(0, 4));
}

// "5 Dec 14:00" in UTC.
std::string dayAndTime(const Time& t) {
  // Hours and minutes are padded to two digits and the day is not: five past nine on the 5th reads
  // "5 Dec 09:05". Seconds are dropped.
  sys::CivilTime utc = sys::toUtc(t);
  return fmt::format("{} {} {:02d}:{:02d}", utc.day, kMonthNames[utc.month - 1].substr(0, 3),
                     utc.hour, utc.minute);
}

// Seconds decide and nanoseconds break a tie. Equal times are not earlier, which printUsage relies
// on for a month counted to its very end.
bool earlier(const Time& a, const Time& b) {
  return std::tie(a.unixSeconds, a.nanos) < std::tie(b.unixSeconds, b.nanos);
}

std::string twoDecimals(double v) {
  return fmt::format("{:.2f}", v);
}

struct StatusOptions {
  std::string org;
  bool json = false;
};

Status runStatus(const Env& env, cmdline::Command& cmd, const StatusOptions& opts) {
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Result<std::string> slug = orgOrCaller(cmd, *api, opts.org);
  if (!slug) return fail(slug.error());
  Result<api::Org> org = api->Org(cmd.context(), *slug);
  if (!org) return fail(org.error());
  if (opts.json) return printJSON(*env.Stdout, *org);
  *env.Stdout << escapeControls(billingLine(*org)) << "\n" << sys::flush;
  return {};
}

struct UsageOptions {
  std::string month;
  bool json = false;
};

Status runUsage(const Env& env, cmdline::Command& cmd, const std::string& orgFlag,
                const UsageOptions& opts) {
  // An empty month is let through and sent as it is, which stands for the default. A malformed one
  // such as "2026-13" is refused here, before settings are read or a request is made.
  if (!opts.month.empty() && monthOf(opts.month) == 0) {
    return fail(usagef(cmd, "--month {} is not YYYY-MM, for example 2026-12", quote(opts.month)));
  }
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Result<std::string> slug = orgOrCaller(cmd, *api, orgFlag);
  if (!slug) return fail(slug.error());
  Result<api::Usage> usage = api->Usage(cmd.context(), *slug, opts.month);
  if (!usage) return fail(usage.error());
  if (opts.json) return printJSON(*env.Stdout, *usage);
  printUsage(env, *usage);
  return {};
}

std::unique_ptr<cmdline::Command> newUsageCmd(const Env& env,
                                              std::shared_ptr<const std::string> org) {
  auto cmd = std::make_unique<cmdline::Command>("usage [--org <slug>] [--month YYYY-MM]",
                                                "Show memory time per app for a month");
  cmd->longHelp =
      "Shows how many GB-hours each app used in a calendar month (UTC), from\n"
      "Quarn's own usage record, and what that costs at list price. An instance\n"
      "counts while it runs, at the memory it is configured with. Hours are final\n"
      "about ten minutes after they end, so the current hour is not counted yet.\n"
      "The invoice is the final word on money; this is the final word on usage.";
  // Holds the flags of this subcommand; the organisation arrives separately through org, which is
  // dereferenced when the callback runs, after parsing has filled it.
  auto opts = std::make_shared<UsageOptions>();
  cmd->flags().stringVar(&opts->month, "month", 0, "",
                         "Month as YYYY-MM. Default: the current month");
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, org, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runUsage(env, self, *org, *opts);
  };
  return cmd;
}

}  // namespace

std::string limitsText(const api::Org& org) {
  // An empty storage limit means there is none to show, so the volumes part is left out instead of
  // printing a gap.
  if (!org.storageLimit.empty()) {
    return fmt::format("{} apps, {}, {} of volumes", org.appLimit, org.memoryLimit,
                       org.storageLimit);
  }
  return fmt::format("{} apps, {}", org.appLimit, org.memoryLimit);
}

std::string billingLine(const api::Org& org) {
  const std::string& state = org.billingState;
  // The free plan shows use against limits and what a card would raise them to. With 2 apps of 3
  // and no storage limit it begins "acme: free plan, 2 of 3 apps", and storage stays empty, so
  // "reserved" is followed directly by the full stop.
  if (state == "free") {
    std::string storage;
    std::string raiseTo;
    if (!org.storageLimit.empty()) {
      storage = fmt::format(", {} of {} of volumes", org.reservedStorage, org.storageLimit);
      raiseTo =
          fmt::format("{} apps, {} and {} of volumes", org.maxApps, org.maxMemory, org.maxStorage);
    } else {
      raiseTo = fmt::format("{} apps and {}", org.maxApps, org.maxMemory);
    }
    return fmt::format(
        "{}: free plan, {} of {} apps, {} of {} reserved{}. Run quarn billing setup to add a card "
        "and raise the limits to {}.",
        org.slug, org.apps, org.appLimit, org.reservedMemory, org.memoryLimit, storage, raiseTo);
  }
  if (state == "active") {
    return fmt::format(
        "{}: paying by card. Limits: {}. See this month so far with quarn billing usage.", org.slug,
        limitsText(org));
  }
  if (state == "past_due") {
    return fmt::format(
        "{}: a payment failed. Stripe tries again; pay or change the card with quarn billing "
        "portal before new deploys stop.",
        org.slug);
  }
  if (state == "suspended") {
    return fmt::format(
        "{}: new deploys are stopped because an invoice is unpaid. Running apps keep running. "
        "Pay it with quarn billing portal.",
        org.slug);
  }
  // Reached for any state not named above, so a state this code does not know is also reported as
  // billing being off.
  return fmt::format("{}: billing is off for this organisation. Limits: {}.", org.slug,
                     limitsText(org));
}

void printUsage(const Env& env, const api::Usage& usage) {
  sys::Output& out = *env.Stdout;
  const std::string title = fmt::format("Usage of {} in {}", usage.org, monthTitle(usage.month));
  if (!usage.sealedUntil) {
    out << escapeControls(fmt::format("{}: nothing is counted yet.\n", title)) << sys::flush;
    return;
  }
  if (earlier(*usage.sealedUntil, usage.to)) {
    out << escapeControls(
        fmt::format("{}, counted up to {} UTC.\n\n", title, dayAndTime(*usage.sealedUntil)));
  } else {
    out << escapeControls(fmt::format("{}.\n\n", title));
  }
  if (usage.apps.empty()) {
    out << "No app ran this month.\n" << sys::flush;
    return;
  }
  const bool ownServers = usage.ownServerGbHours > 0;
  std::vector<std::string> header = {"APP", "GB-HOURS"};
  if (ownServers) header.emplace_back("OWN SERVERS");
  std::vector<std::vector<std::string>> rows;
  for (const api::AppUsage& app : usage.apps) {
    std::vector<std::string> row = {app.app, twoDecimals(app.gbHours)};
    if (ownServers) row.push_back(twoDecimals(app.ownServerGbHours));
    rows.push_back(std::move(row));
  }
  printTable(out, header, rows);
  const double above = usage.gbHours - static_cast<double>(usage.allowanceGbHours);
  out << fmt::format(
      "\n{} GB-hours in all. The first {} each month are free; {} GB-hours at {} SEK come to {} "
      "SEK, excluding VAT.\n",
      twoDecimals(usage.gbHours), usage.allowanceGbHours, twoDecimals(above > 0 ? above : 0),
      usage.priceSek, usage.estimateSek);
  if (ownServers) {
    out << fmt::format("Instances on your own servers are not billed: {} GB-hours.\n",
                       twoDecimals(usage.ownServerGbHours));
  }
  out << sys::flush;
}

std::unique_ptr<cmdline::Command> newBillingCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("billing [--org <slug>]",
                                                "See what an organisation uses and pays");
  cmd->longHelp =
      "Shows where an organisation stands with billing and which limits apply.\n"
      "Without a card an organisation is on the free plan, with smaller limits.";
  auto opts = std::make_shared<StatusOptions>();
  // A persistent flag, so it can also be given to the subcommands, whereas --json below belongs to
  // this command alone and usage registers its own.
  cmd->persistentFlags().stringVar(&opts->org, "org", 0, "",
                                   "Organisation slug. Default: the token's organisation");
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runStatus(env, self, *opts);
  };
  // The subcommands read the inherited --org through the same record.
  std::shared_ptr<const std::string> org(opts, &opts->org);
  // The pointer passed on refers to the org field but shares ownership of the whole options
  // record, so the field lives as long as a callback needs it. A plain copy of the string would be
  // taken before parsing and miss the flag's value.
  cmd->addCommand(newUsageCmd(env, org));
  cmd->addCommand(newBillingSetupCmd(env, org));
  cmd->addCommand(newBillingPortalCmd(env, org));
  return cmd;
}

}  // namespace quarn::cli
