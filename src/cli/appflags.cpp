/*
 * Finds the app a command acts on and, for commands that call the API, pairs its name with a
 * client. The flags write into the fields of an AppFlags while the command line is parsed, and
 * resolve reads them once the command runs. The object must therefore stay at the same address
 * from add until then.
 */
#include "cli/appflags.h"

#include "cli/cli.h"
#include "cli/settings.h"
#include "sys/files.h"

namespace quarn::cli {

void AppFlags::add(cmdline::Command& cmd) {
  cmd.flags().stringVar(&app, "app", 'a', "", "App name. Default: the app in quarn.toml");
  cmd.flags().stringVar(&config, "config", 0, "",
                        "Config file to read the app name from. Default: quarn.toml");
}

void AppFlags::addDetach(cmdline::Command& cmd) {
  cmd.flags().boolVar(&detach, "detach", 0, false,
                      "Start the deployment and return without waiting");
}

Result<std::string> AppFlags::resolve(const cmdline::Command& cmd) const {
  // A given name wins before a file is opened, so a missing or broken quarn.toml does not matter
  // with -a.
  if (!app.empty()) return app;
  const std::string path = config.empty() ? "quarn.toml" : config;
  Result<std::string> content = sys::readFile(path);
  if (!content) {
    // A missing default file means no app was chosen, which is a usage error; a missing --config
    // file is an error about that path.
    if (content.error().isNotFound()) {
      if (config.empty()) {
        return fail(
            usagef(cmd, "no app given. Pass -a <app> or run in a directory that has {}", path));
      }
      return fail(
          Error::plain("config file " + path + " does not exist. Check the path or pass -a <app>"));
    }
    return fail(content.error().wrap("reading " + path));
  }
  auto values = readTopLevelTexts(*content, {"app"});
  if (!values) return fail(values.error().wrap("reading " + path));
  auto it = values->find("app");
  // An empty name counts as missing, so app = "" ends here too.
  if (it == values->end() || it->second.empty()) {
    return fail(Error::plain(path + " has no app name. Add app = \"<name>\" or pass -a <app>"));
  }
  return it->second;
}

Result<std::pair<std::string, client::Client>> appClient(const Env& env,
                                                         const cmdline::Command& cmd,
                                                         const AppFlags& flags) {
  Result<std::string> app = flags.resolve(cmd);
  if (!app) return fail(app.error());
  Result<client::Client> c = newClient(env);
  if (!c) return fail(c.error());
  return std::pair{std::move(*app), std::move(*c)};
}

}  // namespace quarn::cli
