/*
 * Builds a command with three subcommands that create, list and revoke API tokens, each through
 * one request to the server. Each new...Cmd function binds its flags or arguments to a run
 * function. That function makes its client with newClient, so missing settings end the command
 * before a request is sent. Output is written only after the server has answered with success.
 */
#include "cli/tokens.h"

#include <fmt/format.h>

#include "api/tokens.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/settings.h"

namespace quarn::cli {

namespace {

// Keeps a table cell from being blank, for example the app column of a token that has no app.
std::string orDash(const std::string& s) {
  return s.empty() ? "-" : s;
}

struct CreateOptions {
  std::string org;
  std::string app;
  std::string name;
};

Status runCreate(const Env& env, cmdline::Command& cmd, const CreateOptions& opts) {
  // The two tests are equal when both flags are missing and when both are given, so this one
  // comparison rejects both cases. It runs before the settings are read.
  if (opts.org.empty() == opts.app.empty()) {
    return fail(usageError(cmd, "pass exactly one of --org and --app"));
  }
  api::CreateTokenRequest req;
  // Exactly one of the two is set by now, so the app's absence is enough to tell the kinds apart.
  req.kind = opts.app.empty() ? "org" : "app";
  req.org = opts.org;
  req.app = opts.app;
  // The default is filled in here and not in the flag, so an explicit empty --name gets it as
  // well.
  req.name = opts.name.empty() ? "quarn-cli" : opts.name;
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  api::CreatedToken created;
  // Uses the generic call, which reads req and fills created through pointers; both must live
  // until it returns.
  Status st = api->call(cmd.context(), "POST", "/v1/tokens", {}, &req, &created);
  if (!st) return st;
  *env.Stdout << escapeControls(fmt::format("Created {} token {} ({})\nSecret: {}\n",
                                            created.token.kind, created.token.id,
                                            created.token.name, created.secret))
              << "This secret is shown only once. Store it now.\n"
              << sys::flush;
  return {};
}

struct ListOptions {
  std::string org;
  bool json = false;
};

// An empty org sends no organisation with the request. With --json the answer is printed as
// decoded, without the dashes and formatted times of the table.
Status runList(const Env& env, cmdline::Command& cmd, const ListOptions& opts) {
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Result<api::TokenList> list = api->ListTokens(cmd.context(), opts.org);
  if (!list) return fail(list.error());
  if (opts.json) return printJSON(*env.Stdout, *list);
  std::vector<std::vector<std::string>> rows;
  for (const api::Token& t : list->tokens) {
    // One cell for each heading passed to printTable below, in the same order. A token without a
    // last use shows "-".
    rows.push_back({t.id, t.kind, orDash(t.org), orDash(t.app), t.name, fmtTime(t.createdAt),
                    t.lastUsedAt ? fmtTime(*t.lastUsedAt) : "-"});
  }
  printTable(*env.Stdout, {"ID", "KIND", "ORG", "APP", "NAME", "CREATED", "LAST USED"}, rows);
  return {};
}

// The id goes to the server as typed; an id it refuses comes back as the error of RevokeToken, and
// nothing is printed here.
Status runRevoke(const Env& env, cmdline::Command& cmd, const std::string& id) {
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Status st = api->RevokeToken(cmd.context(), id);
  if (!st) return st;
  *env.Stdout << fmt::format("Revoked token {}\n", id) << sys::flush;
  return {};
}

std::unique_ptr<cmdline::Command> newCreateCmd(const Env& env) {
  auto cmd =
      std::make_unique<cmdline::Command>("create --org <slug> | --app <name> [--name <name>]",
                                         "Create an organisation token or an app token");
  cmd->longHelp =
      "Creates a token and prints its secret. The secret is shown once and cannot be\n"
      "read again. An app token can only deploy and manage that one app, which makes it\n"
      "the right token for CI.";
  // The flags hold pointers to these fields and the callback holds the shared pointer, so the
  // options stay alive from parsing until the run.
  auto opts = std::make_shared<CreateOptions>();
  cmd->flags().stringVar(&opts->org, "org", 0, "", "Organisation slug, for an organisation token");
  cmd->flags().stringVar(&opts->app, "app", 0, "", "App name, for an app token");
  cmd->flags().stringVar(&opts->name, "name", 0, "", "Token name. Default: quarn-cli");
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runCreate(env, self, *opts);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newListCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("list [--org <slug>]", "List tokens");
  auto opts = std::make_shared<ListOptions>();
  cmd->flags().stringVar(&opts->org, "org", 0, "", "Only tokens of this organisation");
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runList(env, self, *opts);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newRevokeCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("revoke <id>", "Revoke a token");
  cmd->args = args(cmdline::ExactArgs(1));
  cmd->run = [&env](cmdline::Command& self, const std::vector<std::string>& given) {
    // given[0] exists because ExactArgs(1) is the argument rule of this command.
    return runRevoke(env, self, given[0]);
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cmdline::Command> newTokensCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("tokens", "Manage API tokens");
  group(*cmd);
  cmd->addCommand(newCreateCmd(env));
  cmd->addCommand(newListCmd(env));
  cmd->addCommand(newRevokeCmd(env));
  return cmd;
}

}  // namespace quarn::cli
