/*
 * Sets, lists and unsets an app's secrets through the API. For set, the arguments become a sorted
 * map of names to values, with at most one value read from standard input, before the app and
 * client are looked up; unset sends its names directly. Both then print the names and share
 * secretsOutcome, which either follows the deployment the change started or says when the change
 * will apply. Listing shows a digest for each secret, not its value.
 */
#include "cli/secrets.h"

#include <fmt/format.h>

#include <map>
#include <optional>

#include "appconfig/validate.h"
#include "base/text.h"
#include "cli/appflags.h"
#include "cli/cli.h"
#include "cli/follow.h"
#include "cli/output.h"
#include "sys/terminal.h"

namespace quarn::cli {

namespace {

// The options common to set and unset. stage is used twice: it is sent with the request, and it
// selects the closing message in secretsOutcome.
struct ChangeOptions {
  AppFlags app;
  bool stage = false;
};

// The whole input from a pipe or file; one line typed without echo at a
// terminal, where the end of input is not how a person ends a value.
Result<std::string> readValueFromStdin(const Env& env, sys::Context& ctx, const std::string& name) {
  const bool terminal = env.IsTerminal(*env.Stdin);
  Result<std::string> read;
  // The prompt goes to standard error, which keeps standard output for the command's result. The
  // line break after the read is written by hand, because the user's Enter isn't echoed.
  if (terminal) {
    *env.Stderr << "Value of " << name << ": " << sys::flush;
    read = sys::readLineHidden(ctx, *env.Stdin);
    *env.Stderr << "\n" << sys::flush;
  } else {
    read = env.Stdin->readAll(ctx);
  }
  if (!read) {
    // A cancelled read is passed on as it is, without the added "reading ... from standard input"
    // text that other failures get.
    if (read.error().isCanceled()) return fail(read.error());
    return fail(read.error().wrap(fmt::format("reading {} from standard input", name)));
  }
  std::string value = std::move(*read);
  // Removes a single line end, and the order matters: "abc\r\n" loses "\n" and then "\r" to give
  // "abc". "abc\n\n" keeps one line feed, and empty input stays an empty value.
  if (endsWith(value, "\n")) value.pop_back();
  if (endsWith(value, "\r")) value.pop_back();
  return value;
}

// NAME=VALUE arguments into a map; "-" as a value reads standard input once.
// Every argument is checked before any input is read. Values travel in JSON,
// which would replace bytes that are not UTF-8, so those are refused.
Result<std::map<std::string, std::string>> parseAssignments(const Env& env,
                                                            const cmdline::Command& cmd,
                                                            const std::vector<std::string>& given) {
  // The map sorts by name and holds each name once, so for "A=1 A=2" the later value wins and A is
  // sent as 2.
  std::map<std::string, std::string> values;
  std::optional<std::string> fromStdin;
  for (const std::string& arg : given) {
    // Splits at the first "=", so "URL=a=b" gives the name URL and the value "a=b", and "URL="
    // gives an empty value that is still sent.
    size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      return fail(usagef(cmd, "{} must be written NAME=VALUE", quote(arg)));
    }
    // The message quotes a fixed "=..." instead of the argument, because what follows the "=" may
    // be a secret value.
    if (eq == 0) return fail(usagef(cmd, "{} must be written NAME=VALUE", quote("=...")));
    std::string name = arg.substr(0, eq);
    if (!appconfig::matchesVariableName(name)) {
      return fail(usagef(
          cmd, "secret name {} must be letters, digits and underscores, not starting with a digit",
          quote(name)));
    }
    std::string value = arg.substr(eq + 1);
    if (value == "-") {
      // A second "-" is refused even for the same name, as the input can be consumed only once.
      if (fromStdin) return fail(usagef(cmd, "only one value can be read from standard input"));
      fromStdin = name;
    }
    values[name] = std::move(value);
  }
  // The "-" stored in the loop is a placeholder, and it may have been replaced since. With "A=-
  // A=x" the map holds x, so standard input isn't read at all; with "A=x A=-" it is read. A value
  // that really is "-" has to come through standard input.
  if (fromStdin && values[*fromStdin] == "-") {
    Result<std::string> read = readValueFromStdin(env, cmd.context(), *fromStdin);
    if (!read) return fail(read.error());
    values[*fromStdin] = std::move(*read);
  }
  // Runs after the read, so it covers typed and piped values alike. The error names the secret but
  // doesn't show its value.
  for (const auto& [name, value] : values) {
    if (!validUtf8(value)) {
      // clang-format off
      return fail(Error::plain(fmt::format("the value of {} is not valid UTF-8; encode binary values, for example with base64", name)));
      // clang-format on
    }
  }
  return values;
}

// Ends both set and unset. A deployment in the answer is followed under the same app flags.
// Without one, either the user asked to stage the change, or the app is taken to have no release
// to deploy yet.
Status secretsOutcome(const Env& env, sys::Context& ctx, const client::Client& api,
                      const ChangeOptions& opts, const std::string& app,
                      const api::SecretsChanged& changed) {
  if (changed.deployment) {
    return follow(env, ctx, api, opts.app, app,
                  fmt::format("Deploying the change as release v{}", changed.deployment->release),
                  *changed.deployment);
  }
  *env.Stdout << (opts.stage ? "Staged. The change applies on the next deploy.\n"
                             : "The app has no release yet, so the change applies on the first "
                               "deploy.\n")
              << sys::flush;
  return {};
}

Status runSet(const Env& env, cmdline::Command& cmd, const ChangeOptions& opts,
              const std::vector<std::string>& given) {
  // Parsing comes before appClient, so a bad argument is reported without a client, but a prompt
  // for a value also appears before a problem with the app or client is found.
  auto values = parseAssignments(env, cmd, given);
  if (!values) return fail(values.error());
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  std::vector<std::string> names;
  // Takes just the keys, so the confirmation below can't contain a value. Map order makes the
  // names appear sorted, whatever the order of the arguments.
  for (const auto& entry : *values)
    names.push_back(entry.first);
  Result<api::SecretsChanged> changed = api.SetSecrets(cmd.context(), app, *values, opts.stage);
  if (!changed) return fail(changed.error());
  *env.Stdout << fmt::format("Set {} on {}\n", join(names, ", "), app) << sys::flush;
  return secretsOutcome(env, cmd.context(), api, opts, app, *changed);
}

// The arguments are the names themselves and go to the API in the order typed, which is also the
// order of the confirmation.
Status runUnset(const Env& env, cmdline::Command& cmd, const ChangeOptions& opts,
                const std::vector<std::string>& names) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<api::SecretsChanged> changed = api.UnsetSecrets(cmd.context(), app, names, opts.stage);
  if (!changed) return fail(changed.error());
  *env.Stdout << fmt::format("Unset {} on {}\n", join(names, ", "), app) << sys::flush;
  return secretsOutcome(env, cmd.context(), api, opts, app, *changed);
}

// As with other listings, there is a JSON switch but neither --stage nor a detach flag.
struct ListOptions {
  AppFlags app;
  bool json = false;
};

Status runList(const Env& env, cmdline::Command& cmd, const ListOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<api::SecretList> list = api.ListSecrets(cmd.context(), app);
  if (!list) return fail(list.error());
  if (opts.json) return printJSON(*env.Stdout, *list);
  std::vector<std::vector<std::string>> rows;
  for (const api::Secret& s : list->secrets) {
    rows.push_back({s.name, s.digest, s.staged ? "yes" : "no", fmtTime(s.updatedAt)});
  }
  printTable(*env.Stdout, {"NAME", "DIGEST", "STAGED", "UPDATED"}, rows);
  return {};
}

// Does all the setup that set and unset have in common except run, which the caller adds with the
// same opts object. The minimum of one argument means that neither runs with an empty list.
std::unique_ptr<cmdline::Command> changeCommand(std::string use, std::string shortHelp,
                                                const std::shared_ptr<ChangeOptions>& opts) {
  auto cmd = std::make_unique<cmdline::Command>(std::move(use), std::move(shortHelp));
  opts->app.add(*cmd);
  opts->app.addDetach(*cmd);
  cmd->flags().boolVar(&opts->stage, "stage", 0, false, "Do not deploy. Apply on the next deploy");
  cmd->args = args(cmdline::MinimumNArgs(1));
  return cmd;
}

}  // namespace

std::unique_ptr<cmdline::Command> newSecretsCmd(const Env& env) {
  auto secrets = std::make_unique<cmdline::Command>("secrets", "Set, list and unset secrets");
  group(*secrets);

  // A separate options object for each subcommand keeps --stage on set from reaching unset. The
  // callback co-owns it, because the flags write to it long after this function has returned.
  auto setOpts = std::make_shared<ChangeOptions>();
  auto set = changeCommand("set K=V... [--stage]", "Set secrets", setOpts);
  set->longHelp =
      "Sets one or more secrets. Without --stage the live release is deployed again\nwith the "
      "new values. With --stage they apply on the next deploy.\n\nWrite K=- to read the value "
      "from standard input:\n\n  echo -n \"$VALUE\" | quarn secrets set DATABASE_URL=-";
  set->run = [&env, setOpts](cmdline::Command& self, const std::vector<std::string>& given) {
    return runSet(env, self, *setOpts, given);
  };
  secrets->addCommand(std::move(set));

  auto listOpts = std::make_shared<ListOptions>();
  auto list = std::make_unique<cmdline::Command>("list", "List secret names");
  list->longHelp =
      "Lists names, a digest of each value and whether the change is staged. Values are never "
      "shown.";
  listOpts->app.add(*list);
  addJSONFlag(*list, &listOpts->json);
  list->args = args(cmdline::NoArgs());
  list->run = [&env, listOpts](cmdline::Command& self, const std::vector<std::string>&) {
    return runList(env, self, *listOpts);
  };
  secrets->addCommand(std::move(list));

  auto unsetOpts = std::make_shared<ChangeOptions>();
  auto unset = changeCommand("unset K... [--stage]", "Remove secrets", unsetOpts);
  unset->run = [&env, unsetOpts](cmdline::Command& self, const std::vector<std::string>& given) {
    return runUnset(env, self, *unsetOpts, given);
  };
  secrets->addCommand(std::move(unset));
  return secrets;
}

}  // namespace quarn::cli
