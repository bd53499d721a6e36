#include "cli/logs.h"

#include <fmt/format.h>

#include <ostream>

#include "cli/appflags.h"
#include "cli/cli.h"
#include "sys/clock.h"

namespace quarn::cli {

namespace {

struct LogsOptions {
  AppFlags app;
  client::LogsOptions stream;
};

// "2026-12-15T13:41:59Z": UTC whatever the local zone, whole seconds.
std::string entryTime(const Time& t) {
  sys::CivilTime utc = sys::toUtc(t);
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", utc.year, utc.month, utc.day,
                     utc.hour, utc.minute, utc.second);
}

// Prints each entry as soon as it is decoded. An interrupt ends the reading
// quietly; so does the end of the stream.
Status printEntries(const Env& env, client::LogStream& stream) {
  for (;;) {
    Result<std::optional<api::LogLine>> entry = stream.next();
    if (stream.context().canceled()) return {};
    if (!entry) return fail(entry.error().wrap("reading log stream"));
    if (!*entry) return {};
    const api::LogLine& line = **entry;
    *env.Stdout << fmt::format("{} {} {} {}\n", entryTime(line.time), line.instance, line.region,
                               line.text)
                << std::flush;
  }
}

Status runLogs(const Env& env, cmdline::Command& cmd, const LogsOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<client::LogStream> stream = api.Logs(cmd.context(), app, opts.stream);
  if (!stream) return fail(stream.error());
  Status printed = printEntries(env, *stream);
  // What the stream said is the command's answer; a failure to close after
  // it adds nothing the user can act on.
  (void)stream->Close();
  return printed;
}

}  // namespace

std::unique_ptr<cmdline::Command> newLogsCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("logs", "Print the app's logs");
  cmd->longHelp = "Prints one line per log entry: time, instance, region and text.";
  auto opts = std::make_shared<LogsOptions>();
  opts->app.add(*cmd);
  cmd->flags().boolVar(&opts->stream.follow, "follow", 'f', false,
                       "Keep the stream open and print new lines");
  cmd->flags().stringVar(&opts->stream.instance, "instance", 0, "", "Only this instance");
  cmd->flags().intVar(&opts->stream.lines, "lines", 0, 100, "How many recent lines to print first");
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runLogs(env, self, *opts);
  };
  return cmd;
}

}  // namespace quarn::cli
