/*
 * Turns a config file and flags into a deployment. Local input is checked first: the config is
 * read, overridden by flags and validated, and the build arguments are parsed. Only then are
 * settings loaded and a client made, and an image is built and pushed unless --image names one.
 * The deployment is created from that image and the merged config, then followed unless --detach
 * is given.
 */
#include "cli/deploy.h"

#include <fmt/format.h>

#include "appconfig/decode.h"
#include "appconfig/validate.h"
#include "base/host_path.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/follow.h"
#include "cli/image.h"
#include "cli/output.h"
#include "cli/settings.h"
#include "sys/files.h"

namespace quarn::cli {

namespace {

// For app, strategy and waitTimeout, loadConfig asks flagChanged whether the flag was given. For
// config and image an empty string means not given.
struct DeployOptions {
  std::string config;
  std::string app;
  std::string image;
  std::string strategy;
  appconfig::Duration waitTimeout;
  std::vector<std::string> buildArgs;
  bool detach = false;
};

// Reads, decodes, overrides and validates the config: everything that can be
// wrong with it is found before any setting is read.
Result<appconfig::Config> loadConfig(const cmdline::Command& cmd, const DeployOptions& opts,
                                     const std::string& path) {
  Result<std::string> text = sys::readFile(path);
  if (!text) {
    // Only a missing file gets the hint about --config. Other read errors keep their own text,
    // with the path in front.
    if (text.error().isNotFound()) {
      return fail(Error::plain(fmt::format(
          "config file {} does not exist. Run in a directory that has quarn.toml or pass --config",
          path)));
    }
    return fail(text.error().wrap("reading " + path));
  }
  Result<appconfig::Config> cfg = appconfig::Decode(*text);
  if (!cfg) return fail(cfg.error().wrap(path + " is not valid"));

  // Tests flagChanged and not for an empty string, so an explicit --app "" is checked like any
  // other value and not silently ignored. A rejected flag is a usage error and ends with status 2.
  if (cmd.flagChanged("app")) {
    if (!appconfig::matchesNamePattern(opts.app)) {
      return fail(usagef(cmd,
                         "--app {} must be lowercase letters, digits and hyphens, at most 63 "
                         "characters",
                         quote(opts.app)));
    }
    cfg->app = opts.app;
  }
  if (cmd.flagChanged("strategy")) {
    // The same three names stand in the message, the flag's help and setChoices in newDeployCmd; a
    // new strategy has to be added to each.
    if (opts.strategy != "start-first" && opts.strategy != "stop-first" &&
        opts.strategy != "immediate") {
      return fail(usagef(cmd, "--strategy {} must be {}, {} or {}", quote(opts.strategy),
                         "start-first", "stop-first", "immediate"));
    }
    cfg->deploy.strategy = opts.strategy;
  }
  // The flag's default is zero, so only flagChanged tells an absent flag from an explicit 0s.
  // Without this test, each run that omits the flag would fail below.
  if (cmd.flagChanged("wait-timeout")) {
    if (opts.waitTimeout.nanos <= 0)
      return fail(usagef(cmd, "--wait-timeout must be more than zero"));
    cfg->deploy.waitTimeout = opts.waitTimeout;
  }
  // Validation has to follow the overrides: --app may supply a name that the file leaves out, and
  // an overridden value is judged together with the rest of the config.
  if (Status st = appconfig::Validate(*cfg); !st) {
    return fail(st.error().wrap(path + " is not valid"));
  }
  return cfg;
}

// Splits at the first '=', so A=b=c gives the key A and the value b=c. K= gives an empty value,
// while K and =v are rejected. When a key is repeated, the last value wins.
Result<appconfig::StringMap> parseBuildArgs(const cmdline::Command& cmd,
                                            const std::vector<std::string>& given) {
  appconfig::StringMap args;
  for (const std::string& arg : given) {
    size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
      return fail(usagef(cmd, "--build-arg {} must be written K=V", quote(arg)));
    }
    args[arg.substr(0, eq)] = arg.substr(eq + 1);
  }
  return args;
}

// Undoes nothing on failure. Once CreateDeployment has succeeded, a failed or cancelled wait
// leaves the deployment with the server.
Status runDeploy(const Env& env, cmdline::Command& cmd, const DeployOptions& opts) {
  sys::Context& ctx = cmd.context();
  const std::string path = opts.config.empty() ? "quarn.toml" : opts.config;
  Result<appconfig::Config> cfg = loadConfig(cmd, opts, path);
  if (!cfg) return fail(cfg.error());
  // Checked even with --image, where no build uses the result, so a malformed argument is reported
  // either way.
  Result<appconfig::StringMap> buildArgs = parseBuildArgs(cmd, opts.buildArgs);
  if (!buildArgs) return fail(buildArgs.error());

  Result<Settings> settings = loadSettings(env);
  if (!settings) return fail(settings.error());
  Result<client::Client> api = clientFor(env, settings->apiUrl, settings->token);
  if (!api) return fail(api.error());

  std::string image = opts.image;
  if (image.empty()) {
    // The directory of the config file goes along as the base for the build. cfg is not moved
    // because the deployment request below still needs it; buildArgs has no later use.
    Result<std::string> built = buildAndPushImage(
        env, ctx, *api, {*cfg, hostDirName(path), std::move(*buildArgs), settings->token});
    if (!built) return fail(built.error());
    image = std::move(*built);
  }

  // Sends the merged config, so flag overrides take effect for this deployment while the file on
  // disk stays as it is.
  Result<api::Deployment> deployment =
      api->CreateDeployment(ctx, cfg->app, api::CreateDeploymentRequest{image, *cfg});
  if (!deployment) return fail(deployment.error());
  *env.Stdout << escapeControls(fmt::format("Deploying {} as release v{} (deployment {})\n", image,
                                            deployment->release, deployment->id))
              << sys::flush;
  // Status 0 here means that the deployment was created, not that it succeeded.
  if (opts.detach) {
    *env.Stdout << fmt::format("Not waiting. Follow it with 'quarn status -a {}'.\n", cfg->app)
                << sys::flush;
    return {};
  }

  const std::string& app = cfg->app;
  // Captures locals by reference, so it must not be called after runDeploy returns.
  auto fetch = [&api, &app](sys::Context& c, const std::string& id) {
    return api->GetDeployment(c, app, id);
  };
  if (Status st = waitForDeployment(env, ctx, app, *deployment, fetch); !st) return st;

  // Needed only for the link in the last line. The wait has already succeeded, so a failed lookup
  // or an empty hostname merely drops the link and the command still succeeds.
  Result<api::App> live = api->GetApp(ctx, app);
  if (!live || live->hostname.empty()) {
    *env.Stdout << fmt::format("Deployed {} release v{}.\n", app, deployment->release);
  } else {
    *env.Stdout << escapeControls(fmt::format("Deployed {} release v{}. Open https://{}\n", app,
                                              deployment->release, live->hostname));
  }
  *env.Stdout << sys::flush;
  return {};
}

}  // namespace

std::unique_ptr<cmdline::Command> newDeployCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("deploy", "Build, push and deploy the app");
  cmd->longHelp =
      "Deploys the app described by quarn.toml.\n\nWith --image, that image is deployed as is. "
      "Without it, the config needs a\n[build] section: quarn logs Docker in to the Quarn "
      "registry with your token,\nruns 'docker build' and 'docker push' on this machine, tags "
      "the image\n<registry>/<app>:<tag> and deploys it. The tag is the short git\ncommit when "
      "the working tree is clean, otherwise a UTC timestamp.\n\nThe build context defaults to "
      "the directory of the config file. A relative\ndockerfile or context in [build] is "
      "relative to that directory, and the\ndockerfile defaults to Dockerfile in the "
      "context.\n\n--app deploys the config under another app name, which must exist. That "
      "is\nhow one config serves many preview apps:\n\n  quarn apps create pr-42-web --org "
      "acme\n  quarn deploy --config quarn.review.toml --app pr-42-web --strategy "
      "immediate\n\nThe config may then leave out app.\n\nCtrl+C stops waiting. It does not "
      "cancel the deployment.";
  cmd->args = args(cmdline::NoArgs());
  // The flags write into this struct through raw pointers; the copy of opts held by run keeps it
  // alive until the command is gone.
  auto opts = std::make_shared<DeployOptions>();
  cmdline::FlagSet& flags = cmd->flags();
  flags.stringVar(&opts->config, "config", 0, "", "Config file. Default: quarn.toml");
  flags.stringVar(&opts->app, "app", 'a', "",
                  "Deploy as this app instead of the app in the config");
  flags.stringVar(&opts->image, "image", 0, "", "Deploy this image instead of building one");
  flags.stringVar(&opts->strategy, "strategy", 0, "",
                  "Deploy strategy: start-first, stop-first or immediate");
  // Must come after stringVar, which declares the flag that lookup has to find.
  flags.lookup("strategy")->setChoices({"start-first", "stop-first", "immediate"});
  flags.durationVar(&opts->waitTimeout, "wait-timeout", 0, {},
                    "How long the control plane waits for health checks, for example 15m");
  flags.stringArrayVar(&opts->buildArgs, "build-arg", 0, {},
                       "Docker build argument K=V. Repeat the flag for more. Overrides "
                       "[build.args]");
  flags.boolVar(&opts->detach, "detach", 0, false,
                "Start the deployment and return without waiting");
  cmd->run = [&env, opts](cmdline::Command& self, const std::vector<std::string>&) {
    return runDeploy(env, self, *opts);
  };
  return cmd;
}

}  // namespace quarn::cli
