#include "cli/apps.h"

#include <fmt/format.h>

#include "cli/cli.h"
#include "cli/confirm.h"
#include "cli/output.h"
#include "cli/settings.h"

namespace quarn::cli {

namespace {

Status runCreate(const Env& env, cmdline::Command& cmd, const std::string& name,
                 const std::string& org) {
  if (org.empty()) return fail(usageError(cmd, "--org is required"));
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  const api::CreateAppRequest req{name, org};
  api::App app;
  Status st = api->call(cmd.context(), "POST", "/v1/apps", {}, &req, &app);
  if (!st) return st;
  *env.Stdout << escapeControls(fmt::format("Created app {} in {}. It will be served on {}\n",
                                            app.name, app.org, app.hostname))
              << sys::flush;
  return {};
}

struct ListOptions {
  std::string org;
  bool json = false;
};

Status runList(const Env& env, cmdline::Command& cmd, const ListOptions& opts) {
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Result<api::AppList> list = api->ListApps(cmd.context(), opts.org);
  if (!list) return fail(list.error());
  // JSON output gets the whole AppList; the table below picks five columns and formats them for
  // reading.
  if (opts.json) return printJSON(*env.Stdout, *list);
  std::vector<std::vector<std::string>> rows;
  for (const api::App& app : list->apps) {
    // Release 7 is shown as v7, while a release of 0 becomes a dash.
    rows.push_back({app.name, app.org, app.hostname,
                    app.release > 0 ? fmt::format("v{}", app.release) : "-",
                    fmtTime(app.createdAt)});
  }
  printTable(*env.Stdout, {"NAME", "ORG", "HOSTNAME", "RELEASE", "CREATED"}, rows);
  return {};
}

Status runDestroy(const Env& env, cmdline::Command& cmd, const std::string& name, bool yes) {
  if (!yes) {
    Status confirmed = confirmByName(
        env, cmd.context(), name,
        fmt::format("refusing to destroy {} without --yes, because standard input is not a "
                    "terminal. Pass --yes to confirm",
                    name),
        fmt::format("This stops every instance of {} and deletes the app.\n"
                    "Type the app name to confirm: ",
                    name));
    if (!confirmed) return confirmed;
  }
  // Only now, so that a user without a token is asked before being told.
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Status st = api->DeleteApp(cmd.context(), name);
  if (!st) return st;
  *env.Stdout << fmt::format("Destroyed app {}\n", name) << sys::flush;
  return {};
}

std::unique_ptr<cmdline::Command> newCreateCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("create <name> --org <slug>", "Create an app");
  // Shared, because the flag writes into this string during parsing, after this function has
  // returned. The copy held by the callback keeps it alive until then.
  auto org = std::make_shared<std::string>();
  cmd->flags().stringVar(org.get(), "org", 0, "", "Organisation slug");
  // The callback reads given[0] without a check of its own and relies on this rule of exactly one
  // argument.
  cmd->args = args(cmdline::ExactArgs(1));
  cmd->run = [&env, org](cmdline::Command& self, const std::vector<std::string>& given) {
    return runCreate(env, self, given[0], *org);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newListCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("list [--org <slug>]", "List apps");
  auto opts = std::make_shared<ListOptions>();
  cmd->flags().stringVar(&opts->org, "org", 0, "", "Only apps of this organisation");
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runList(env, self, *opts);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newDestroyCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("destroy <name>",
                                                "Stop every instance of an app and delete it");
  auto yes = std::make_shared<bool>(false);
  cmd->flags().boolVar(yes.get(), "yes", 'y', false, "Do not ask for confirmation");
  cmd->args = args(cmdline::ExactArgs(1));
  cmd->run = [&env, yes](cmdline::Command& self, const std::vector<std::string>& given) {
    return runDestroy(env, self, given[0], *yes);
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cmdline::Command> newAppsCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("apps", "Create, list and destroy apps");
  group(*cmd);
  cmd->addCommand(newCreateCmd(env));
  cmd->addCommand(newListCmd(env));
  cmd->addCommand(newDestroyCmd(env));
  return cmd;
}

}  // namespace quarn::cli
