/*
 * Builds the orgs command tree and sends its create, list and limits requests to the API. The
 * functions that build a subcommand register flags that write into heap storage, and the run
 * callback shares ownership of that storage, so parsing fills it first and the callback reads it
 * afterwards. Each run function makes a client, makes one call, returns the first error it meets,
 * and prints from the server's answer rather than from the arguments. The callbacks hold env by
 * reference, so it must outlive the command tree.
 */
#include "cli/orgs.h"

#include <fmt/format.h>

#include "api/orgs.h"
#include "cli/alerts.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/settings.h"

namespace quarn::cli {

namespace {

Status runCreate(const Env& env, cmdline::Command& cmd, const std::string& slug,
                 const std::string& name) {
  // The client comes first, so a missing token is reported before anything
  // the API would refuse.
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  // An empty name falls back to the slug, so "create acme" and "create acme --name ''" both send
  // the name "acme".
  const api::CreateOrgRequest req{slug, name.empty() ? slug : name};
  api::Org org;
  Status st = api->call(cmd.context(), "POST", "/v1/orgs", {}, &req, &org);
  if (!st) return st;
  *env.Stdout << escapeControls(fmt::format("Created organisation {} ({})\n", org.slug, org.id))
              << sys::flush;
  return {};
}

Status runList(const Env& env, cmdline::Command& cmd, bool json) {
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  api::OrgList list;
  Status st = api->call(cmd.context(), "GET", "/v1/orgs", {}, {}, &list);
  if (!st) return st;
  // The JSON form returns before any table text is written, so standard output holds one JSON
  // document and nothing else.
  if (json) return printJSON(*env.Stdout, list);
  std::vector<std::vector<std::string>> rows;
  for (const api::Org& org : list.orgs) {
    // An empty storage limit in the answer shows as "-" instead of a fraction with nothing after
    // the slash. Otherwise "5gb" reserved under a limit of "20gb" gives "5gb/20gb".
    std::string volumes = org.storageLimit.empty()
                              ? "-"
                              : fmt::format("{}/{}", org.reservedStorage, org.storageLimit);
    // The cells must stay in the order of the header passed to printTable below, since columns are
    // matched by position alone. Server text goes in raw because printTable escapes the cells of
    // the rows.
    rows.push_back({org.slug, org.name, org.billingState,
                    fmt::format("{}/{}", org.apps, org.appLimit),
                    fmt::format("{}/{}", org.reservedMemory, org.memoryLimit), volumes, org.id,
                    fmtTime(org.createdAt)});
  }
  printTable(*env.Stdout, {"SLUG", "NAME", "BILLING", "APPS", "MEMORY", "VOLUMES", "ID", "CREATED"},
             rows);
  return {};
}

// Where the flags of limits are parsed into. The defaults look the same as a typed 0 or empty
// text, so these fields alone can't tell whether a flag was given; runLimits asks flagChanged for
// that.
struct LimitsOptions {
  int64_t maxApps = 0;
  std::string maxMemory;
  std::string maxStorage;
};

Status runLimits(const Env& env, cmdline::Command& cmd, const std::string& slug,
                 const LimitsOptions& opts) {
  // A flag given with 0 or an empty text is still a change to send.
  api::UpdateOrgRequest req;
  if (cmd.flagChanged("max-apps")) req.maxApps = opts.maxApps;
  if (cmd.flagChanged("max-memory")) req.maxMemory = opts.maxMemory;
  if (cmd.flagChanged("max-storage")) req.maxStorage = opts.maxStorage;
  // This tests whether a field was set, not its value: "--max-apps 0" passes and sends 0, while a
  // command line with no limit flag ends here as a usage error, before a client is made.
  if (!req.maxApps && !req.maxMemory && !req.maxStorage) {
    return fail(usageError(cmd, "pass at least one of --max-apps, --max-memory and --max-storage"));
  }
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Result<api::Org> org = api->UpdateOrg(cmd.context(), slug, req);
  if (!org) return fail(org.error());
  // The wording follows the limits in the answer, not the flags given: with no storage limit
  // there, the sentence leaves volumes out altogether.
  if (!org->maxStorage.empty()) {
    *env.Stdout << escapeControls(fmt::format(
        "Organisation {} may have {} apps, reserve {} of memory and hold {} of volumes. It has "
        "{} apps, reserves {} and holds {}.\n",
        org->slug, org->maxApps, org->maxMemory, org->maxStorage, org->apps, org->reservedMemory,
        org->reservedStorage));
  } else {
    *env.Stdout << escapeControls(fmt::format(
        "Organisation {} may have {} apps and reserve {} of memory. It has {} apps and reserves "
        "{}.\n",
        org->slug, org->maxApps, org->maxMemory, org->apps, org->reservedMemory));
  }
  *env.Stdout << sys::flush;
  return {};
}

std::unique_ptr<cmdline::Command> newCreateCmd(const Env& env) {
  auto cmd =
      std::make_unique<cmdline::Command>("create <slug> --name <name>", "Create an organisation");
  // The flag keeps a raw pointer into this string, which is written after this function has
  // returned. The copy of the shared pointer in the run callback is what keeps the string alive
  // until then.
  auto name = std::make_shared<std::string>();
  cmd->flags().stringVar(name.get(), "name", 0, "", "Display name. Default: the slug");
  // The callback reads given[0] without a check, so it depends on this rule of exactly one
  // argument.
  cmd->args = args(cmdline::ExactArgs(1));
  cmd->run = [&env, name](cmdline::Command& self, const std::vector<std::string>& given) {
    return runCreate(env, self, given[0], *name);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newListCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("list", "List organisations");
  auto json = std::make_shared<bool>(false);
  addJSONFlag(*cmd, json.get());
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, json](cmdline::Command& self, const std::vector<std::string>&) {
    return runList(env, self, *json);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newLimitsCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>(
      "limits <slug> [--max-apps N] [--max-memory 8gb] [--max-storage 20gb]",
      "Change the limits of an organisation");
  cmd->longHelp =
      "Changes how many apps an organisation may have, how much memory its apps may\n"
      "reserve and how much disk its volumes may hold. A limit you leave out stays as\n"
      "it is. The memory an app reserves is its instance count times its memory; a\n"
      "volume holds its full size from the start. Lowering a limit below current use\n"
      "stops only increases, so the organisation can still scale down and keeps its\n"
      "volumes.";
  // One shared struct backs the three flags: each gets a pointer to its own member, and the
  // callback's copy of opts keeps the whole struct alive.
  auto opts = std::make_shared<LimitsOptions>();
  cmd->flags().intVar(&opts->maxApps, "max-apps", 0, 0, "How many apps the organisation may have");
  cmd->flags().stringVar(&opts->maxMemory, "max-memory", 0, "",
                         "Memory its apps may reserve, for example 8gb");
  cmd->flags().stringVar(&opts->maxStorage, "max-storage", 0, "",
                         "Disk its volumes may hold, for example 20gb");
  cmd->args = args(cmdline::ExactArgs(1));
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>& given) {
    return runLimits(env, self, given[0], *opts);
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cmdline::Command> newOrgsCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("orgs", "Manage organisations (operator)");
  group(*cmd);
  cmd->addCommand(newCreateCmd(env));
  cmd->addCommand(newListCmd(env));
  cmd->addCommand(newLimitsCmd(env));
  cmd->addCommand(newNotifyCmd(env));
  return cmd;
}

}  // namespace quarn::cli
