#include "cli/cli.h"

#include <algorithm>
#include <map>
#include <ostream>

#include "cli/apps.h"
#include "cli/auth.h"
#include "cli/billing.h"
#include "cli/certs.h"
#include "cli/deploy.h"
#include "cli/import.h"
#include "cli/logs.h"
#include "cli/metrics.h"
#include "cli/orgs.h"
#include "cli/output.h"
#include "cli/releases.h"
#include "cli/secrets.h"
#include "cli/servers.h"
#include "cli/status.h"
#include "cli/tokens.h"
#include "cli/volumes.h"

namespace quarn::cli {

std::string_view programVersion() {
  return QUARN_VERSION;
}

int Run(sys::Context& ctx, const Env& env, const std::vector<std::string>& args) {
  env.billingWarning = std::make_shared<std::once_flag>();
  auto root = NewRoot(env);
  Status st = root->execute(ctx, args);
  if (st) return 0;
  const Error& err = st.error();
  // Error texts carry what the server answered, a problem's detail among it.
  std::string lines = "Error: " + escapeControls(err.text()) + "\n";
  if (err.isUsage()) lines += "Run '" + err.usagePath() + " --help' for usage.\n";
  *env.Stderr << lines << std::flush;
  return err.isUsage() ? 2 : 1;
}

std::unique_ptr<cmdline::Command> NewRoot(const Env& env) {
  auto root = std::make_unique<cmdline::Command>("quarn", "Deploy and run apps on Quarn");
  group(*root);
  root->setStreams(env.Stdin, env.Stdout, env.Stderr);
  root->setFlagErrorFunc(
      [](cmdline::Command& cmd, const std::string& message) { return usageError(cmd, message); });

  // The top-level commands, one line each, in this order: auth, orgs, tokens,
  // apps, import, deploy, status, metrics, releases, rollback, restart, logs,
  // secrets, certs, scale, volumes, servers, billing, version.
  root->addCommand(newAuthCmd(env));
  root->addCommand(newOrgsCmd(env));
  root->addCommand(newTokensCmd(env));
  root->addCommand(newAppsCmd(env));
  root->addCommand(newImportCmd(env));
  root->addCommand(newDeployCmd(env));
  root->addCommand(newStatusCmd(env));
  root->addCommand(newMetricsCmd(env));
  root->addCommand(newReleasesCmd(env));
  root->addCommand(newRollbackCmd(env));
  root->addCommand(newRestartCmd(env));
  root->addCommand(newLogsCmd(env));
  root->addCommand(newSecretsCmd(env));
  root->addCommand(newCertsCmd(env));
  root->addCommand(newScaleCmd(env));
  root->addCommand(newVolumesCmd(env));
  root->addCommand(newServersCmd(env));
  root->addCommand(newBillingCmd(env));
  root->addCommand(newVersionCmd(env));

  annotateTokens(*root);
  return root;
}

void group(cmdline::Command& cmd) {
  cmd.args = args(cmdline::NoArgs());
  cmd.run = [](cmdline::Command& self, const std::vector<std::string>&) -> Status {
    self.out() << self.help() << std::flush;
    return {};
  };
}

cmdline::PositionalArgs args(cmdline::PositionalArgs validator) {
  return [validator = std::move(validator)](const cmdline::Command& cmd,
                                            const std::vector<std::string>& given) -> Status {
    Status st = validator(cmd, given);
    if (!st && !st.error().isUsage()) return fail(usageError(cmd, st.error().text()));
    return st;
  };
}

namespace {

// Which kind of API token each command needs; metadata for tools that walk
// the tree.
const std::map<std::string, std::string, std::less<>>& tokenKinds() {
  static const std::map<std::string, std::string, std::less<>> kinds = {
      {"quarn import", "none"},          {"quarn version", "none"},
      {"quarn auth logout", "none"},     {"quarn orgs create", "operator"},
      {"quarn orgs limits", "operator"}, {"quarn servers list", "operator"},
      {"quarn orgs list", "org"},        {"quarn orgs notify", "org"},
      {"quarn tokens create", "org"},    {"quarn tokens list", "org"},
      {"quarn tokens revoke", "org"},    {"quarn apps create", "org"},
      {"quarn apps list", "org"},        {"quarn apps destroy", "org"},
      {"quarn volumes destroy", "org"},  {"quarn billing", "org"},
      {"quarn billing usage", "org"},    {"quarn billing portal", "org"},
      {"quarn billing setup", "org"},
  };
  return kinds;
}

// Depth first, subcommands in name order; the path grows on the way down
// instead of being rebuilt from the root for every command.
void annotateTree(cmdline::Command& cmd, const std::string& path) {
  const auto& kinds = tokenKinds();
  if (auto it = kinds.find(path); it != kinds.end()) cmd.annotations["quarn.token"] = it->second;
  std::vector<std::pair<std::string, cmdline::Command*>> children;
  for (const auto& child : cmd.commands())
    children.emplace_back(child->name(), child.get());
  std::ranges::sort(children);
  for (auto& [name, child] : children)
    annotateTree(*child, path + " " + name);
}

}  // namespace

void annotateTokens(cmdline::Command& root) {
  annotateTree(root, root.commandPath());
}

std::unique_ptr<cmdline::Command> newVersionCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("version", "Print the quarn version");
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env](cmdline::Command&, const std::vector<std::string>&) -> Status {
    *env.Stdout << "quarn " << programVersion() << "\n" << std::flush;
    return {};
  };
  return cmd;
}

}  // namespace quarn::cli
