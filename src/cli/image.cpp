/*
 * Turns a [build] section into a pushed image by running git and docker through Env.Exec.
 * buildAndPushImage asks the API for the registry, has imageTag choose the tag, and then logs in,
 * builds and pushes in that order, stopping at the first failure. Docker's own output goes
 * straight to the user, which is why the build and push errors point back to it.
 */
#include "cli/image.h"

#include <fmt/format.h>

#include "base/host_path.h"
#include "base/text.h"
#include "cli/output.h"
#include "sys/clock.h"

namespace quarn::cli {

namespace {

// Runs git in `dir`; its error output is never shown.
std::optional<std::string> gitOutput(const Env& env, sys::Context& ctx, const std::string& dir,
                                     const std::vector<std::string>& args) {
  sys::StringOutput out;
  // Git missing, a directory outside a repository and a failing command all give nullopt, which
  // callers must keep apart from empty output.
  if (!env.Exec(ctx, dir, "git", args, nullptr, &out, nullptr)) return std::nullopt;
  return std::string(trimSpace(out.str()));
}

// Fixed widths make the stamps sort by time: 7:05:02 on 9 March 2026 gives 20260309-070502.
std::string utcStamp(const Time& t) {
  sys::CivilTime utc = sys::toUtc(t);
  return fmt::format("{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", utc.year, utc.month, utc.day,
                     utc.hour, utc.minute, utc.second);
}

}  // namespace

std::string imageTag(const Env& env, sys::Context& ctx, const std::string& dir) {
  std::optional<std::string> commit = gitOutput(env, ctx, dir, {"rev-parse", "--short", "HEAD"});
  if (commit && !commit->empty()) {
    // Empty output means a clean tree. Untracked files are listed too, so one stray file is enough
    // to get the time stamp, and a failed status counts as not clean.
    std::optional<std::string> changes = gitOutput(env, ctx, dir, {"status", "--porcelain"});
    if (changes && changes->empty()) return *commit;
  }
  return utcStamp(env.Now());
}

Result<std::string> buildAndPushImage(const Env& env, sys::Context& ctx, const client::Client& api,
                                      const ImageBuild& build) {
  // ImageBuild holds the config by reference, so the caller's config must live until this returns.
  const appconfig::Config& cfg = build.config;
  if (!cfg.build) {
    return fail(Error::plain(
        "no image to deploy. Pass --image <ref>, or add a [build] section to the config"));
  }
  Result<api::Info> info = api.Info(ctx);
  if (!info) return fail(info.error().wrap("asking the API for the registry"));
  const std::string& registry = info->registry;
  if (registry.empty()) {
    return fail(Error::plain("this Quarn installation has no registry; pass --image"));
  }

  const std::string image =
      fmt::format("{}/{}:{}", registry, cfg.app, imageTag(env, ctx, build.configDir));
  const std::string context = cfg.build->context.empty()
                                  ? build.configDir
                                  : resolveHostPath(build.configDir, cfg.build->context);
  // The default Dockerfile is looked up in the context, but a configured one is relative to the
  // config file. With config directory `app` and context `src`, the default is app/src/Dockerfile,
  // while `docker/Dockerfile` means app/docker/Dockerfile.
  const std::string dockerfile = cfg.build->dockerfile.empty()
                                     ? resolveHostPath(context, "Dockerfile")
                                     : resolveHostPath(build.configDir, cfg.build->dockerfile);

  // Work on a copy, since the config is const; flags are applied second so that they win over
  // entries of the same name.
  appconfig::StringMap buildArgs = cfg.build->args;
  for (const auto& [name, value] : build.flagArgs)
    buildArgs[name] = value;
  std::vector<std::string> buildCommand = {"build", "-f", dockerfile, "-t", image};
  for (const auto& [name, value] : buildArgs) {
    buildCommand.push_back("--build-arg");
    buildCommand.push_back(name + "=" + value);
  }
  buildCommand.push_back(context);

  *env.Stdout << escapeControls(fmt::format("Logging in to {}\n", registry)) << sys::flush;
  // The token goes in through standard input, because arguments can be seen in the system's
  // process list.
  sys::StringInput token{std::string(trimSpace(build.token))};
  // Logging in first lets a bad token end the run before time is spent on a build.
  if (Status st = env.Exec(ctx, "", "docker",
                           {"login", registry, "--username", "quarn", "--password-stdin"}, &token,
                           env.Stdout, env.Stderr);
      !st) {
    return fail(st.error().rephrase(fmt::format(
        "docker login to {} failed: {}. Check that your token belongs to the organisation of "
        "app {} and has not expired",
        registry, st.error().text(), cfg.app)));
  }

  *env.Stdout << escapeControls(fmt::format("Building {}\n", image)) << sys::flush;
  if (Status st = env.Exec(ctx, "", "docker", buildCommand, nullptr, env.Stdout, env.Stderr); !st) {
    return fail(st.error().rephrase(
        fmt::format("docker build failed: {}. The reason is in the build output above; pass "
                    "--image to deploy an image you built elsewhere",
                    st.error().text())));
  }

  *env.Stdout << escapeControls(fmt::format("Pushing {}\n", image)) << sys::flush;
  if (Status st = env.Exec(ctx, "", "docker", {"push", image}, nullptr, env.Stdout, env.Stderr);
      !st) {
    return fail(st.error().rephrase(fmt::format(
        "docker push failed: {}. The reason is in the output above; check that your token may "
        "push to app {}",
        st.error().text(), cfg.app)));
  }
  return image;
}

}  // namespace quarn::cli
