/*
 * Lists an app's releases and starts the deployments behind rollback, restart and scale. The run
 * functions check their own argument first, then let appClient turn the app flags into an app name
 * and an API client, and then make one call. Those that start a deployment pass the API's answer
 * and a headline to follow, whose status becomes the status of the command. Flags live in shared
 * structs that the run callbacks co-own, and env is held by reference, so it must outlive the
 * commands.
 */
#include "cli/releases.h"

#include <fmt/format.h>

#include "appconfig/size.h"
#include "base/text.h"
#include "cli/appflags.h"
#include "cli/cli.h"
#include "cli/follow.h"
#include "cli/output.h"

namespace quarn::cli {

namespace {

// Holds the app flags without the detach flag, because listing starts no deployment that could be
// detached from.
struct ReleasesOptions {
  AppFlags app;
  bool json = false;
};

Status runReleases(const Env& env, cmdline::Command& cmd, const ReleasesOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  // app and api are names for the two parts inside target, not copies, so target has to stay in
  // scope for as long as they are used.
  auto& [app, api] = *target;
  Result<api::ReleaseList> list = api.ListReleases(cmd.context(), app);
  if (!list) return fail(list.error());
  if (opts.json) return printJSON(*env.Stdout, *list);
  std::vector<std::vector<std::string>> rows;
  // Rows keep the order in which the API returned the releases; nothing is sorted here.
  for (const api::Release& r : list->releases) {
    rows.push_back(
        {fmt::format("v{}", r.version), r.status, r.image, r.createdBy, fmtTime(r.createdAt)});
  }
  printTable(*env.Stdout, {"VERSION", "STATUS", "IMAGE", "CREATED BY", "CREATED"}, rows);
  return {};
}

// "3" or "v3"; 0 when no version is given.
Result<int64_t> parseReleaseVersion(const cmdline::Command& cmd,
                                    const std::vector<std::string>& given) {
  // 0 can stand for "no version" because the check below refuses a typed value under 1. "rollback
  // 0" is therefore a usage error and can't be mistaken for a plain "rollback".
  if (given.empty()) return 0;
  std::string_view text = given[0];
  // At most one leading "v" is dropped, so "v3" and "3" both give 3. The error message below still
  // quotes the argument as it was typed.
  if (startsWith(text, "v")) text.remove_prefix(1);
  std::optional<int64_t> version = parseDecimal(text);
  if (!version || *version < 1) {
    return fail(usagef(cmd, "release version {} must be a number like 3", quote(given[0])));
  }
  return *version;
}

// Redeploys an earlier release. The version goes to the API as parsed, with 0 meaning that the
// user named none, and the same 0 selects the wording of the headline.
Status runRollback(const Env& env, cmdline::Command& cmd, const AppFlags& flags,
                   const std::vector<std::string>& given) {
  // Parsed before appClient, so a malformed version is reported as a usage error without needing a
  // client or an app.
  Result<int64_t> version = parseReleaseVersion(cmd, given);
  if (!version) return fail(version.error());
  auto target = appClient(env, cmd, flags);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<api::Deployment> d = api.Rollback(cmd.context(), app, *version);
  if (!d) return fail(d.error());
  // Two release numbers meet in the headline: the one being returned to and the new one the API
  // made for this deployment. For version 3 and an answer with release 8 it reads "back to v3 as
  // release v8".
  std::string targetText =
      *version == 0 ? "the release before the live one" : fmt::format("v{}", *version);
  return follow(env, cmd.context(), api, flags, app,
                fmt::format("Rolling {} back to {} as release v{}", app, targetText, d->release),
                *d);
}

Status runRestart(const Env& env, cmdline::Command& cmd, const AppFlags& flags) {
  auto target = appClient(env, cmd, flags);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<api::Deployment> d = api.Restart(cmd.context(), app);
  if (!d) return fail(d.error());
  return follow(env, cmd.context(), api, flags, app,
                fmt::format("Restarting {} on release v{}", app, d->release), *d);
}

// Changes the instance count and leaves memory out of the request. A count of 0 is accepted and
// sent like any other, while text that isn't a number or is negative ends as a usage error.
Status runScaleCount(const Env& env, cmdline::Command& cmd, const AppFlags& flags,
                     const std::string& given) {
  std::optional<int64_t> count = parseDecimal(given);
  if (!count || *count < 0) {
    return fail(usagef(cmd, "count {} must be a whole number, 0 or more", quote(given)));
  }
  auto target = appClient(env, cmd, flags);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  // Scale takes both settings as optionals, and the empty one marks the setting this command
  // doesn't change. runScaleMemory makes the same call with the empty one in the count's place.
  Result<api::Deployment> d = api.Scale(cmd.context(), app, *count, std::nullopt);
  if (!d) return fail(d.error());
  return follow(env, cmd.context(), api, flags, app,
                fmt::format("Scaling {} to {} instances as release v{}", app, *count, d->release),
                *d);
}

Status runScaleMemory(const Env& env, cmdline::Command& cmd, const AppFlags& flags,
                      const std::string& given) {
  Result<appconfig::Size> size = appconfig::ParseSize(given);
  // The parser's own message is kept but turned into a usage error, the same kind that a bad count
  // gives.
  if (!size) return fail(usageError(cmd, size.error().text()));
  auto target = appClient(env, cmd, flags);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  // The size is written back from its parsed form, and this one text serves both the request and
  // the headline, so the user sees exactly what was sent, even if it was typed differently.
  const std::string memory = size->str();
  Result<api::Deployment> d = api.Scale(cmd.context(), app, std::nullopt, memory);
  if (!d) return fail(d.error());
  return follow(env, cmd.context(), api, flags, app,
                fmt::format("Setting memory of {} to {} as release v{}", app, memory, d->release),
                *d);
}

// A command that acts on one app and starts a deployment.
std::unique_ptr<cmdline::Command> deployingCommand(std::string use, std::string shortHelp,
                                                   const std::shared_ptr<AppFlags>& flags) {
  // Sets up the flags only. The caller still has to set args and run, and its run callback must
  // capture the same flags object, since that is where parsing stores the values.
  auto cmd = std::make_unique<cmdline::Command>(std::move(use), std::move(shortHelp));
  flags->add(*cmd);
  flags->addDetach(*cmd);
  return cmd;
}

}  // namespace

std::unique_ptr<cmdline::Command> newReleasesCmd(const Env& env) {
  auto cmd =
      std::make_unique<cmdline::Command>("releases", "List the app's releases, newest first");
  auto opts = std::make_shared<ReleasesOptions>();
  opts->app.add(*cmd);
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runReleases(env, self, *opts);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newRollbackCmd(const Env& env) {
  auto flags = std::make_shared<AppFlags>();
  auto cmd = deployingCommand("rollback [<version>]", "Deploy an earlier release again", flags);
  cmd->longHelp =
      "Deploys the given release version again. Without a version, deploys the release before "
      "the live one.";
  // Lets the version be left out, so given may be empty here; parseReleaseVersion tests for that
  // before it reads given[0].
  cmd->args = args(cmdline::MaximumNArgs(1));
  cmd->run = [&env, flags](cmdline::Command& self, const std::vector<std::string>& given) {
    return runRollback(env, self, *flags, given);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newRestartCmd(const Env& env) {
  auto flags = std::make_shared<AppFlags>();
  auto cmd = deployingCommand("restart", "Deploy the live release again", flags);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, flags](cmdline::Command& self, const std::vector<std::string>&) {
    return runRestart(env, self, *flags);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newScaleCmd(const Env& env) {
  auto scale = std::make_unique<cmdline::Command>(
      "scale", "Change how many instances run or how much memory each gets");
  group(*scale);

  // count and memory each get their own flags object, so a flag parsed for one subcommand never
  // shows up in the other.
  auto countFlags = std::make_shared<AppFlags>();
  auto count = deployingCommand("count <n>", "Set the number of instances", countFlags);
  count->args = args(cmdline::ExactArgs(1));
  count->run = [&env, countFlags](cmdline::Command& self, const std::vector<std::string>& given) {
    return runScaleCount(env, self, *countFlags, given[0]);
  };
  // Ownership moves to scale here and the local pointer is empty afterwards, so args and run have
  // to be set before this line.
  scale->addCommand(std::move(count));

  auto memoryFlags = std::make_shared<AppFlags>();
  auto memory = deployingCommand(
      "memory <size>", "Set the memory of each instance, for example 512mb or 1gb", memoryFlags);
  memory->args = args(cmdline::ExactArgs(1));
  memory->run = [&env, memoryFlags](cmdline::Command& self, const std::vector<std::string>& given) {
    return runScaleMemory(env, self, *memoryFlags, given[0]);
  };
  scale->addCommand(std::move(memory));
  return scale;
}

}  // namespace quarn::cli
