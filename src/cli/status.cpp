/*
 * Fetches one app's status in a single request and prints it as JSON, or as a block of labelled
 * lines followed by a table of instances. runStatus drives this: it resolves the app and client,
 * then hands the same answer either to printJSON or to report and instanceRows. Those two only
 * build text and cells; writing is left to runStatus.
 */
#include "cli/status.h"

#include <fmt/format.h>

#include "api/status.h"
#include "cli/appflags.h"
#include "cli/cli.h"
#include "cli/output.h"

namespace quarn::cli {

namespace {

struct StatusOptions {
  AppFlags app;
  bool json = false;
};

// The alert line, then every further non-empty line of its message and the
// notification failure, each indented under the values above.
std::string alertLines(const api::Alert& alert) {
  // The views below point into alert.message, which has to stay unchanged until the text is built.
  std::string_view message = alert.message;
  std::string_view first = message.substr(0, message.find('\n'));
  std::string out =
      fmt::format("Alert:       {} since {}. {}\n", alert.state, fmtTime(alert.since), first);
  // A shorter first line means a newline was found, and the + 1 steps over it. For "a\n\nb", rest
  // starts as "\nb"; the loop skips the empty piece, prints "b" and stops.
  std::string_view rest = first.size() < message.size() ? message.substr(first.size() + 1) : "";
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view piece = rest.substr(0, end);
    if (!piece.empty()) out += fmt::format("             {}\n", piece);
    rest = end == std::string_view::npos ? "" : rest.substr(end + 1);
  }
  if (!alert.notifyError.empty()) {
    out += fmt::format("             Sending the alert failed: {}\n", alert.notifyError);
  }
  return out;
}

// Labels are padded so that values start at column 14, the indent alertLines uses too. The text is
// returned unescaped; runStatus escapes it before printing.
std::string report(const api::AppStatus& st) {
  std::string out = fmt::format("App:         {} ({})\n", st.app.name, st.app.org);
  out += fmt::format("Hostname:    {}\n", st.app.hostname);
  if (st.release) {
    out += fmt::format("Release:     v{} {}, image {}\n", st.release->version, st.release->status,
                       st.release->image);
  } else {
    out += "Release:     none yet\n";
  }
  if (st.deployment) {
    const api::Deployment& d = *st.deployment;
    std::string text = fmt::format("{}, release v{}, {}", d.state, d.release, d.id);
    if (!d.message.empty()) text += ": " + d.message;
    out += fmt::format("Deployment:  {}\n", text);
  }
  if (st.alert) out += alertLines(*st.alert);
  out += "\n";
  return out;
}

// The cells must keep the order of the headings in runStatus. Memory is cut down to whole MiB:
// 268435456 bytes shift to 256MB.
std::vector<std::vector<std::string>> instanceRows(const api::AppStatus& st) {
  std::vector<std::vector<std::string>> rows;
  for (const api::Instance& i : st.instances) {
    rows.push_back({i.id, fmt::format("v{}", i.release), i.server, i.region, i.state, i.health,
                    fmt::format("{:.2f}", i.cpu), fmt::format("{}MB", i.memory >> 20), i.message});
  }
  return rows;
}

Status runStatus(const Env& env, cmdline::Command& cmd, const StatusOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  // The names refer into target, so it must live until the request is done.
  auto& [app, api] = *target;
  Result<api::AppStatus> st = api.Status(cmd.context(), app);
  if (!st) return fail(st.error());
  if (opts.json) return printJSON(*env.Stdout, *st);
  *env.Stdout << escapeControls(report(*st));
  printTable(
      *env.Stdout,
      {"INSTANCE", "RELEASE", "SERVER", "REGION", "STATE", "HEALTH", "CPU", "MEMORY", "MESSAGE"},
      instanceRows(*st));
  return {};
}

}  // namespace

std::unique_ptr<cmdline::Command> newStatusCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("status",
                                                "Show the app's release, deployment and instances");
  // Shared because the flags write into it through pointers and the run callback reads it after
  // this function has returned.
  auto opts = std::make_shared<StatusOptions>();
  opts->app.add(*cmd);
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runStatus(env, self, *opts);
  };
  return cmd;
}

}  // namespace quarn::cli
