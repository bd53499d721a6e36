/*
 * Builds a command whose subcommands list, create, extend and destroy the volumes of one app. Each
 * run function checks what it can locally, then finds the app and makes a client, sends one
 * request and prints the result. Destroying differs: it resolves the app by itself and asks for
 * confirmation before a client is made. The server decides on sizes and placement, and the
 * messages for extending and destroying describe work that it finishes later.
 */
#include "cli/volumes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "appconfig/size.h"
#include "base/text.h"
#include "cli/appflags.h"
#include "cli/cli.h"
#include "cli/confirm.h"
#include "cli/output.h"
#include "cli/settings.h"

namespace quarn::cli {

namespace {

// A count of bytes times 100 needs more room than 64 bits.
__extension__ using Wide = __int128;
// The limits of int64_t, held as Wide so that std::clamp compares values of one type.
constexpr Wide kMin = std::numeric_limits<int64_t>::min();
constexpr Wide kMax = std::numeric_limits<int64_t>::max();

// Only the notation is checked here; whether the size is allowed, and
// larger than the current one, is the server's decision.
Status checkSize(const cmdline::Command& cmd, const std::string& size) {
  // The parsed value is dropped and only success counts. A failure becomes a usage error of the
  // command that was run.
  Result<appconfig::Size> parsed = appconfig::ParseSize(size);
  if (!parsed) return fail(usageError(cmd, parsed.error().text()));
  return {};
}

// Whole MiB in use, and the share of the volume's size when the size is
// known: "512MB (50%)".
std::string usedText(int64_t used, int64_t sizeBytes) {
  std::string mb = fmt::format("{}MB", used >> 20);
  // Zero or less means the size is unknown, so the share is left out, which also avoids a division
  // by zero.
  if (sizeBytes <= 0) return mb;
  // Widened before multiplying: a used count above about 92 PB times 100 would overflow 64 bits.
  // The division cuts down, so 1023 MiB of 1024 MiB gives 99. More used than the size gives over
  // 100, which is kept.
  Wide percent = Wide{used} * 100 / sizeBytes;
  // A huge count over a tiny size can exceed 64 bits even after the division, so the result is
  // clamped before the cast.
  return fmt::format("{} ({}%)", mb, static_cast<int64_t>(std::clamp<Wide>(percent, kMin, kMax)));
}

struct ListOptions {
  AppFlags app;
  bool json = false;
};

Status runList(const Env& env, cmdline::Command& cmd, const ListOptions& opts) {
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  Result<api::VolumeList> list = api.ListVolumes(cmd.context(), app);
  if (!list) return fail(list.error());
  // JSON leaves before any table formatting, so it carries the values as the server gave them, not
  // the joined or shortened cells below.
  if (opts.json) return printJSON(*env.Stdout, *list);
  std::vector<std::vector<std::string>> rows;
  for (const api::Volume& v : list->volumes) {
    // State and message share the last column: "failed" with the message "disk full" reads
    // "failed: disk full".
    std::string state = v.state;
    if (!v.message.empty()) state += ": " + v.message;
    // The order must match the headings below. SIZE shows the server's text, while the percentage
    // in USED is worked out from sizeBytes.
    rows.push_back({v.name, v.id, v.size, usedText(v.used, v.sizeBytes), v.server,
                    v.region.empty() ? "-" : v.region, v.instance.empty() ? "-" : v.instance,
                    fmtTime(v.createdAt), state});
  }
  printTable(*env.Stdout,
             {"NAME", "ID", "SIZE", "USED", "SERVER", "REGION", "INSTANCE", "CREATED", "STATE"},
             rows);
  return {};
}

struct CreateOptions {
  AppFlags app;
  std::string size;
  std::string region;
};

Status runCreate(const Env& env, cmdline::Command& cmd, const std::string& name,
                 const CreateOptions& opts) {
  // An empty size is allowed and left to the server. A mistyped one ends here, before the app is
  // looked up or a request is made.
  if (!opts.size.empty()) {
    if (Status st = checkSize(cmd, opts.size); !st) return st;
  }
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  // The size goes as typed: the server reads the same notation.
  Result<api::Volume> v = api.CreateVolume(cmd.context(), app, name, opts.size, opts.region);
  if (!v) return fail(v.error());
  *env.Stdout << escapeControls(fmt::format(
                     "Created volume {} ({}, {}) for {} on {}. Instances that mount it run on "
                     "that server.\n",
                     v->name, v->id, v->size, app, v->server))
              << sys::flush;
  return {};
}

struct ExtendOptions {
  AppFlags app;
  std::string size;
};

Status runExtend(const Env& env, cmdline::Command& cmd, const std::string& name,
                 const ExtendOptions& opts) {
  // Tested apart from the notation, so that a missing flag gets an example instead of a parser
  // error.
  if (opts.size.empty()) {
    return fail(usageError(cmd, "--size is required, for example --size 2gb"));
  }
  if (Status st = checkSize(cmd, opts.size); !st) return st;
  auto target = appClient(env, cmd, opts.app);
  if (!target) return fail(target.error());
  auto& [app, api] = *target;
  // Success means the server accepted the new size, not that the volume has grown yet, which is
  // why the message below points to the list.
  Result<api::Volume> v = api.ExtendVolume(cmd.context(), app, name, opts.size);
  if (!v) return fail(v.error());
  *env.Stdout << escapeControls(fmt::format(
                     "Volume {} of {} grows to {}. 'quarn volumes list' shows it ready when the "
                     "server has done it.\n",
                     v->name, app, v->size))
              << sys::flush;
  return {};
}

struct DestroyOptions {
  AppFlags app;
  bool yes = false;
};

// The app is resolved without appClient because the question must name it, while the client has to
// wait until the answer is in.
Status runDestroy(const Env& env, cmdline::Command& cmd, const std::string& name,
                  const DestroyOptions& opts) {
  Result<std::string> app = opts.app.resolve(cmd);
  if (!app) return fail(app.error());
  // With --yes nothing is asked. Otherwise the user has to type the volume's name; the first text
  // is the refusal for when input is not a terminal, the second is the prompt.
  if (!opts.yes) {
    Status confirmed = confirmByName(
        env, cmd.context(), name,
        fmt::format("refusing to destroy volume {} without --yes, because standard input is not "
                    "a terminal. Pass --yes to confirm",
                    name),
        fmt::format("This deletes volume {} of {} and every file in it. It cannot be undone.\n"
                    "Type the volume name to confirm: ",
                    name, *app));
    // Any outcome but a confirmation ends the command here, with no request sent.
    if (!confirmed) return confirmed;
  }
  // Only now, so that a user without a token is asked before being told.
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  Status st = api->DestroyVolume(cmd.context(), *app, name);
  if (!st) return st;
  *env.Stdout << fmt::format("Destroyed volume {} of {}. Its server deletes the data shortly.\n",
                             name, *app)
              << sys::flush;
  return {};
}

std::unique_ptr<cmdline::Command> newListCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("list", "List the volumes of an app");
  // The callback shares ownership of the options, since the flags fill them only after this
  // function has returned.
  auto opts = std::make_shared<ListOptions>();
  opts->app.add(*cmd);
  addJSONFlag(*cmd, &opts->json);
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runList(env, self, *opts);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newCreateCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>(
      "create <name>",
      "Make an empty volume before the first deploy, for example to copy data into it");
  auto opts = std::make_shared<CreateOptions>();
  opts->app.add(*cmd);
  cmd->flags().stringVar(&opts->size, "size", 0, "", "Size, for example 1gb or 10gb. Default 1gb");
  cmd->flags().stringVar(&opts->region, "region", 0, "",
                         "Only place it on a server in this region");
  // Exactly one argument is required, which makes given[0] below valid.
  cmd->args = args(cmdline::ExactArgs(1));
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>& given) {
    return runCreate(env, self, given[0], *opts);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newExtendCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>(
      "extend <name> --size <size>",
      "Grow a volume, for example to 2gb. It grows while the instance runs");
  auto opts = std::make_shared<ExtendOptions>();
  opts->app.add(*cmd);
  // The default is empty so that runExtend can tell that the flag is missing.
  cmd->flags().stringVar(&opts->size, "size", 0, "",
                         "The new size, larger than the current one, for example 2gb");
  cmd->args = args(cmdline::ExactArgs(1));
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>& given) {
    return runExtend(env, self, given[0], *opts);
  };
  return cmd;
}

std::unique_ptr<cmdline::Command> newDestroyCmd(const Env& env) {
  auto cmd =
      std::make_unique<cmdline::Command>("destroy <name>", "Delete a volume and every file in it");
  auto opts = std::make_shared<DestroyOptions>();
  opts->app.add(*cmd);
  // Off unless given, so a plain destroy has to pass the confirmation in runDestroy.
  cmd->flags().boolVar(&opts->yes, "yes", 'y', false, "Do not ask for confirmation");
  cmd->args = args(cmdline::ExactArgs(1));
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>& given) {
    return runDestroy(env, self, given[0], *opts);
  };
  return cmd;
}

}  // namespace

// The subcommands keep a reference to env in their callbacks, so it must outlive the returned
// command.
std::unique_ptr<cmdline::Command> newVolumesCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>(
      "volumes", "List, create, extend and destroy an app's volumes");
  group(*cmd);
  cmd->addCommand(newListCmd(env));
  cmd->addCommand(newCreateCmd(env));
  cmd->addCommand(newExtendCmd(env));
  cmd->addCommand(newDestroyCmd(env));
  return cmd;
}

}  // namespace quarn::cli
