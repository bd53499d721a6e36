/*
 * Builds the certs command with its subcommands. Each run function resolves the app and an API
 * client through appClient, makes one request and prints the outcome. Adding, checking and
 * removing share one constructor that takes the run function as a pointer, while list has its own
 * because of its JSON flag. Options sit behind a shared pointer: flag parsing fills them and the
 * run closure reads them afterwards.
 */
#include "cli/certs.h"

#include <fmt/format.h>

#include "base/text.h"
#include "cli/appflags.h"
#include "cli/cli.h"
#include "cli/output.h"

namespace quarn::cli {

namespace {

// The message and DNS lines appear only when they have text, so a certificate with neither prints
// two lines. Escaping comes last and thus covers every field at once.
std::string details(const api::Cert& cert) {
  std::string out = fmt::format("Hostname:  {}\n", cert.hostname);
  out += fmt::format("State:     {}\n", cert.state);
  if (!cert.message.empty()) out += fmt::format("Message:   {}\n", cert.message);
  if (!cert.dnsHint.empty()) out += fmt::format("DNS:       {}\n", cert.dnsHint);
  return escapeControls(out);
}

// Shared by the three host commands so that their run functions fit the one HostRun signature.
struct HostOptions {
  AppFlags app;
};

// The hostname goes to the API as typed. Printing the reply in full shows the DNS hint, if there
// is one, without a separate check.
Status runAdd(const Env& env, cmdline::Command& cmd, const std::string& hostname,
              const HostOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  // Both names refer into target, which has to stay alive while they are used.
  auto& [app, api] = *target;
  Result<api::Cert> cert = api.AddCert(cmd.context(), app, hostname);
  if (!cert) return fail(cert.error());
  *env.Stdout << details(*cert) << sys::flush;
  return {};
}

// Asks once and does not wait for a change. The exit status is 0 whatever the state is, so a
// script has to read the State line.
Status runCheck(const Env& env, cmdline::Command& cmd, const std::string& hostname,
                const HostOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<api::Cert> cert = api.GetCert(cmd.context(), app, hostname);
  if (!cert) return fail(cert.error());
  *env.Stdout << details(*cert) << sys::flush;
  return {};
}

// Sends the request at once, with no prompt for confirmation.
Status runRemove(const Env& env, cmdline::Command& cmd, const std::string& hostname,
                 const HostOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Status st = api.DeleteCert(cmd.context(), app, hostname);
  if (!st) return st;
  *env.Stdout << fmt::format("Removed {} from {}\n", hostname, app) << sys::flush;
  return {};
}

struct ListOptions {
  AppFlags app;
  bool json = false;
};

Status runList(const Env& env, cmdline::Command& cmd, const ListOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<api::CertList> list = api.ListCerts(cmd.context(), app);
  if (!list) return fail(list.error());
  // JSON output takes the list as received; the "-" for an empty message exists only in the table.
  if (opts.json) return printJSON(*env.Stdout, *list);
  std::vector<std::vector<std::string>> rows;
  for (const api::Cert& c : list->certs) {
    rows.push_back(
        {c.hostname, c.state, c.message.empty() ? "-" : c.message, fmtTime(c.createdAt)});
  }
  printTable(*env.Stdout, {"HOSTNAME", "STATE", "MESSAGE", "CREATED"}, rows);
  return {};
}

using HostRun = Status (*)(const Env&, cmdline::Command&, const std::string&, const HostOptions&);

// add, check and remove: one hostname each, and no flags of their own.
std::unique_ptr<cmdline::Command> newHostCmd(const Env& env, std::string use, std::string shortHelp,
                                             HostRun runHost) {
  auto cmd = std::make_unique<cmdline::Command>(std::move(use), std::move(shortHelp));
  auto opts = std::make_shared<HostOptions>();
  opts->app.add(*cmd);
  cmd->args = args(cmdline::ExactArgs(1));
  // The argument check above admits exactly one argument, so given[0] exists here.
  cmd->run = [&env, opts, runHost](cmdline::Command& self, const std::vector<std::string>& given) {
    return runHost(env, self, given[0], *opts);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newListCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("list", "List certificates");
  auto opts = std::make_shared<ListOptions>();
  opts->app.add(*cmd);
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runList(env, self, *opts);
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cmdline::Command> newCertsCmd(const Env& env) {
  auto cmd =
      std::make_unique<cmdline::Command>("certs", "Manage certificates for custom hostnames");
  // Gives the parent its own args and run, so quarn certs alone prints help and an unknown word is
  // a usage error.
  group(*cmd);
  cmd->addCommand(
      newHostCmd(env, "add <hostname>", "Request a certificate for a hostname", runAdd));
  cmd->addCommand(newListCmd(env));
  cmd->addCommand(newHostCmd(env, "check <hostname>",
                             "Show the state of a certificate and what DNS must point at",
                             runCheck));
  cmd->addCommand(
      newHostCmd(env, "remove <hostname>", "Remove a certificate and its hostname", runRemove));
  return cmd;
}

}  // namespace quarn::cli
