#include "cli/cli.h"

#include <algorithm>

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
#include "sys/process.h"

namespace quarn::cli {

std::string_view programVersion() {
  return QUARN_VERSION;
}

namespace {

// Runs the command line on `root` and prints the error, if any.
int runTree(cmdline::Command& root, sys::Context& ctx, const Env& env,
            const std::vector<std::string>& args) {
  Status st = root.execute(ctx, args);
  if (st) return 0;
  const Error& err = st.error();
  // Error texts carry what the server answered, a problem's detail among it.
  std::string lines = "Error: " + escapeControls(err.text()) + "\n";
  if (err.isUsage()) lines += "Run '" + err.usagePath() + " --help' for usage.\n";
  *env.Stderr << lines << sys::flush;
  return err.isUsage() ? 2 : 1;
}

}  // namespace

int Run(sys::Context& ctx, const Env& env, const std::vector<std::string>& args) {
  env.billingWarning = std::make_shared<std::once_flag>();
  auto root = NewRoot(env);
  return runTree(*root, ctx, env, args);
}

void RunAndExit(sys::Context& ctx, const Env& env, const std::vector<std::string>& args) {
  env.billingWarning = std::make_shared<std::once_flag>();
  // Not destroyed: ending the process gives its memory back at once.
  cmdline::Command& root = *NewRoot(env).release();
  int status = runTree(root, ctx, env, args);
  env.Stdout->flush();
  env.Stderr->flush();
  // No destructors and no clean-up handlers of the libraries (the HTTP
  // library's TLS stack registers some): all they would do is give back what
  // the end of the process gives back anyway.
  sys::exitProcess(status);
}

std::unique_ptr<cmdline::Command> NewRoot(const Env& env) {
  auto root = std::make_unique<cmdline::Command>("quarn", "Deploy and run apps on Quarn");
  group(*root);
  root->setStreams(env.Stdin, env.Stdout, env.Stderr);
  root->setFlagErrorFunc(
      [](cmdline::Command& cmd, const std::string& message) { return usageError(cmd, message); });
  // A command is made only when a command line or a tool needs it, and gets
  // its token kinds then.
  root->setMadeFunc([](cmdline::Command& made) { annotateTokens(made); });

  // The top-level commands, one line each, in this order: auth, orgs, tokens,
  // apps, import, deploy, status, metrics, releases, rollback, restart, logs,
  // secrets, certs, scale, volumes, servers, billing, version. The root's
  // help lists each by the name and short help given here.
  auto add = [&](const char* name, const char* shortHelp,
                 std::unique_ptr<cmdline::Command> (*make)(const Env&)) {
    root->addLazyCommand(name, shortHelp, [&env, make] { return make(env); });
  };
  add("auth", "Log in and out", newAuthCmd);
  add("orgs", "Manage organisations (operator)", newOrgsCmd);
  add("tokens", "Manage API tokens", newTokensCmd);
  add("apps", "Create, list and destroy apps", newAppsCmd);
  add("import", "Write quarn.toml from a fly.toml", newImportCmd);
  add("deploy", "Build, push and deploy the app", newDeployCmd);
  add("status", "Show the app's release, deployment and instances", newStatusCmd);
  add("metrics", "Show the app's memory use over 24 hours to 30 days", newMetricsCmd);
  add("releases", "List the app's releases, newest first", newReleasesCmd);
  add("rollback", "Deploy an earlier release again", newRollbackCmd);
  add("restart", "Deploy the live release again", newRestartCmd);
  add("logs", "Print the app's logs", newLogsCmd);
  add("secrets", "Set, list and unset secrets", newSecretsCmd);
  add("certs", "Manage certificates for custom hostnames", newCertsCmd);
  add("scale", "Change how many instances run or how much memory each gets", newScaleCmd);
  add("volumes", "List, create, extend and destroy an app's volumes", newVolumesCmd);
  add("servers", "Inspect servers (operator)", newServersCmd);
  add("billing", "See what an organisation uses and pays", newBillingCmd);
  add("version", "Print the quarn version", newVersionCmd);
  return root;
}

void group(cmdline::Command& cmd) {
  cmd.args = args(cmdline::NoArgs());
  cmd.run = [](cmdline::Command& self, const std::vector<std::string>&) -> Status {
    self.out() << self.help() << sys::flush;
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

struct TokenKind {
  std::string_view path;
  std::string_view kind;
};

// Which kind of API token each command needs; metadata for tools that walk
// the tree.
constexpr TokenKind kTokenKinds[] = {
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

// Depth first, subcommands in name order; the path grows on the way down
// instead of being rebuilt from the root for every command.
void annotateTree(cmdline::Command& cmd, const std::string& path) {
  for (const TokenKind& t : kTokenKinds) {
    if (t.path == path) {
      cmd.annotations["quarn.token"] = std::string(t.kind);
      break;
    }
  }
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
    *env.Stdout << "quarn " << programVersion() << "\n" << sys::flush;
    return {};
  };
  return cmd;
}

}  // namespace quarn::cli
