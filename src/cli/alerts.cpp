#include "cli/alerts.h"

#include <fmt/format.h>

#include <optional>

#include "api/alerts.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/settings.h"
#include "json/fields.h"
#include "sys/terminal.h"

namespace quarn::cli {

namespace {

// What --json prints: the channels, and the test results when a test ran.
struct NotifyAnswer {
  api::AlertChannels channels;
  // Stays empty when no test was asked for, and then the "test" key is left out of the JSON.
  std::optional<api::AlertTestResult> test;
};

// The argument only carries the type, so the fields can be listed without a NotifyAnswer at hand.
constexpr auto jsonFields(std::type_identity<NotifyAnswer>) {
  return std::tuple{json::field("channels", &NotifyAnswer::channels),
                    json::field("test", &NotifyAnswer::test, json::Omit::Absent)};
}

void encodeJSON(json::Writer& w, const NotifyAnswer& answer) {
  json::encodeFields(w, answer);
}

// Filled in by the flags. An empty list or text cannot tell a flag that was not given from one
// given empty, so emailChange and webhookChange also ask cmd.flagChanged.
struct NotifyOptions {
  std::vector<std::string> emails;
  bool noEmail = false;
  std::string webhook;
  bool noWebhook = false;
  bool test = false;
  bool json = false;
};

// The new address list, or nothing when the addresses stay as they are.
Result<std::optional<std::vector<std::string>>> emailChange(const cmdline::Command& cmd,
                                                            const NotifyOptions& opts) {
  const bool emailSet = cmd.flagChanged("email");
  if (opts.noEmail && emailSet)
    return fail(usageError(cmd, "pass --email or --no-email, not both"));
  // An empty list is a value and so counts as a change, unlike the nullopt of the next line.
  if (opts.noEmail) return std::vector<std::string>{};
  if (!emailSet) return std::nullopt;
  std::vector<std::string> list;
  for (const std::string& part : opts.emails) {
    std::string_view address = trimSpace(part);
    // Blank pieces, as between two commas, are dropped. If none is left, the empty list still
    // counts as a change.
    if (!address.empty()) list.emplace_back(address);
  }
  return list;
}

// The new webhook ("" removes it), or nothing when it stays as it is.
Result<std::optional<std::string>> webhookChange(const Env& env, const cmdline::Command& cmd,
                                                 const NotifyOptions& opts) {
  const bool webhookSet = cmd.flagChanged("webhook");
  if (opts.noWebhook && webhookSet) {
    return fail(usageError(cmd, "pass --webhook or --no-webhook, not both"));
  }
  if (opts.noWebhook) return std::string();
  if (!webhookSet) return std::nullopt;
  if (opts.webhook == "-") {
    // The URL works as a password, so a terminal does not show it.
    const bool terminal = env.IsTerminal(*env.Stdin);
    if (terminal) *env.Stderr << "Webhook URL: " << sys::flush;
    Result<std::string> line = sys::readLineHidden(cmd.context(), *env.Stdin);
    if (terminal) *env.Stderr << "\n" << sys::flush;
    if (!line) {
      if (line.error().isCanceled()) return fail(line.error());
      return fail(line.error().wrap("reading the webhook URL from standard input"));
    }
    std::string url(trimSpace(*line));
    if (url.empty()) {
      // clang-format off
      return fail(Error::plain("standard input held no webhook URL; pipe the URL in, or use --no-webhook to remove it"));
      // clang-format on
    }
    return url;
  }
  if (opts.webhook.empty()) {
    return fail(usageError(cmd, "--webhook needs a URL; use --no-webhook to remove it"));
  }
  // Taken as typed: the server decides what it accepts.
  return opts.webhook;
}

void printChannels(sys::Output& out, const api::AlertChannels& ch) {
  if (ch.emails.empty() && ch.webhook.empty()) {
    out << escapeControls(fmt::format(
        "Alerts for {} go nowhere yet. Add a channel with quarn orgs notify {} --webhook - or "
        "--email ADDRESS.\n",
        ch.org, ch.org));
    return;
  }
  out << escapeControls(fmt::format("Alerts for {} go to:\n", ch.org));
  if (!ch.emails.empty()) {
    std::string addresses = join(ch.emails, ", ");
    if (!ch.emailActive) addresses += " (quarnd has no SMTP settings yet, so it only logs these)";
    out << escapeControls(fmt::format("  Email:    {}\n", addresses));
  }
  if (!ch.webhook.empty()) out << escapeControls(fmt::format("  Webhook:  {}\n", ch.webhook));
}

Status runNotify(const Env& env, cmdline::Command& cmd, const std::string& slug,
                 const NotifyOptions& opts) {
  auto emails = emailChange(cmd, opts);
  if (!emails) return fail(emails.error());
  auto webhook = webhookChange(env, cmd, opts);
  if (!webhook) return fail(webhook.error());

  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  const bool change = emails->has_value() || webhook->has_value();
  Result<api::AlertChannels> channels =
      change ? api->SetAlertChannels(cmd.context(), slug, *emails, *webhook)
             : api->AlertChannels(cmd.context(), slug);
  if (!channels) return fail(channels.error());

  NotifyAnswer answer{*channels, std::nullopt};
  if (opts.test) {
    // After the change, so the test reaches the new channels.
    Result<api::AlertTestResult> tested = api->TestAlertChannels(cmd.context(), slug);
    if (!tested) return fail(tested.error());
    answer.test = *tested;
  }
  if (opts.json) return printJSON(*env.Stdout, answer);

  printChannels(*env.Stdout, answer.channels);
  size_t failed = 0, total = 0;
  if (answer.test) {
    for (const api::AlertSendResult& r : answer.test->results) {
      ++total;
      if (r.ok) {
        *env.Stdout << escapeControls(fmt::format("Test {}: sent.\n", r.channel));
      } else {
        ++failed;
        *env.Stdout << escapeControls(fmt::format("Test {}: failed. {}\n", r.channel, r.error));
      }
    }
  }
  *env.Stdout << sys::flush;
  if (failed > 0) {
    return fail(Error::plain(fmt::format(
        "{} of {} test alerts failed; fix the channel and run quarn orgs notify {} --test again",
        failed, total, slug)));
  }
  return {};
}

}  // namespace

std::unique_ptr<cmdline::Command> newNotifyCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>(
      "notify <slug> [--email ADDRESS]... [--webhook URL|-] [--test]",
      "Show or change where the organisation's app alerts go");
  cmd->longHelp =
      "Quarn sends an alert when an app has had no healthy instance for 3 minutes,\n"
      "keeps restarting, or has had fewer healthy instances than its count for 10\n"
      "minutes, and again when it is back up. This command sets where those alerts go:\n"
      "email addresses, a webhook URL, or both.\n"
      "\n"
      "--email replaces the list of addresses; repeat it or separate addresses with\n"
      "commas. --webhook takes an https URL, such as a Slack or Discord webhook. The URL\n"
      "works as a password, so pass --webhook - to read it from standard input instead\n"
      "of leaving it in your shell history. --test sends a test alert to each channel.\n"
      "\n"
      "Without flags it shows the current channels.";
  // The flags hold plain pointers into this object. The copy of the shared_ptr inside cmd->run
  // keeps it alive after this function returns.
  auto opts = std::make_shared<NotifyOptions>();
  cmdline::FlagSet& flags = cmd->flags();
  flags.stringSliceVar(&opts->emails, "email", 0, {},
                       "Addresses that get alerts by email; replaces the list");
  flags.boolVar(&opts->noEmail, "no-email", 0, false, "Send no alert email");
  flags.stringVar(&opts->webhook, "webhook", 0, "",
                  "https URL that gets alerts as JSON, or - to read it from standard input");
  flags.boolVar(&opts->noWebhook, "no-webhook", 0, false, "Remove the webhook");
  flags.boolVar(&opts->test, "test", 0, false, "Send a test alert to each channel");
  addJSONFlag(*cmd, &opts->json);
  // given[0] below relies on this check for exactly one argument.
  cmd->args = args(cmdline::ExactArgs(1));
  // `env` is captured by reference, so it has to outlive the returned command.
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>& given) {
    return runNotify(env, self, given[0], *opts);
  };
  return cmd;
}

}  // namespace quarn::cli
