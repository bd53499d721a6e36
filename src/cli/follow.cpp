/*
 * Prints a deployment's events as they arrive and polls until its state is final. follow writes
 * the start line, returns at once when detached, and otherwise hands waitForDeployment a fetch
 * bound to the API client. That loop prints first and judges the state afterwards, so the last
 * events come out before a success or failure is reported. Interrupts and repeated poll failures
 * end only the waiting.
 */
#include "cli/follow.h"

#include <fmt/format.h>

#include <chrono>

#include "cli/output.h"
#include "sys/clock.h"

namespace quarn::cli {

namespace {

constexpr int kFailedPollsBeforeGivingUp = 5;

std::string clockTime(const Time& t) {
  sys::CivilTime local = sys::toLocal(t);
  return fmt::format("{:02d}:{:02d}:{:02d}", local.hour, local.minute, local.second);
}

// A zero or negative interval becomes one second, so the loop cannot spin without a pause.
std::chrono::nanoseconds pollInterval(const Env& env) {
  return env.PollInterval > std::chrono::nanoseconds::zero() ? env.PollInterval
                                                             : std::chrono::seconds(1);
}

Error stoppedWaiting(const Env& env, std::string_view app) {
  *env.Stdout << fmt::format(
                     "Stopped waiting. The deployment keeps running. Follow it with 'quarn "
                     "status -a {}'.\n",
                     app)
              << sys::flush;
  return Error::plain("stopped waiting for the deployment");
}

}  // namespace

Status waitForDeployment(const Env& env, sys::Context& ctx, std::string_view app,
                         api::Deployment first, const FetchDeployment& fetch) {
  api::Deployment latest = std::move(first);
  size_t printed = 0;
  int failedPolls = 0;
  for (;;) {
    std::string lines;
    // `printed` carries over between polls, so each fetch must return the whole event list in the
    // same order; a list holding only new events would lose lines.
    for (; printed < latest.events.size(); ++printed) {
      const api::Event& event = latest.events[printed];
      lines += fmt::format("{}  {}\n", clockTime(event.time), event.message);
    }
    *env.Stdout << escapeControls(lines) << sys::flush;

    if (latest.state == "failed") {
      return fail(Error::plain(
          fmt::format("deployment {} failed: {}", latest.id,
                      latest.message.empty() ? "no reason was given" : latest.message)));
    }
    // Any state other than the two tested here, even an unknown one, means keep waiting.
    if (latest.state == "succeeded") return {};

    if (ctx.waitFor(pollInterval(env))) return fail(stoppedWaiting(env, app));

    Result<api::Deployment> fetched = fetch(ctx, latest.id);
    if (fetched) {
      latest = std::move(*fetched);
      failedPolls = 0;
      continue;
    }
    // An interrupt during the request also makes the fetch fail; it must be told apart before it
    // counts as a failed poll.
    if (ctx.canceled()) return fail(stoppedWaiting(env, app));
    // `latest` still holds the last good answer here, so its id stays usable for the next try and
    // for the message.
    if (++failedPolls == kFailedPollsBeforeGivingUp) {
      *env.Stdout << fmt::format(
                         "The deployment may still be running. Check it with 'quarn status -a "
                         "{}'.\n",
                         app)
                  << sys::flush;
      return fail(Error::plain(fmt::format("could not get the state of deployment {}: {}",
                                           latest.id, fetched.error().text())));
    }
  }
}

Status follow(const Env& env, sys::Context& ctx, const client::Client& api, const AppFlags& flags,
              std::string_view app, std::string_view startText, const api::Deployment& deployment) {
  *env.Stdout << escapeControls(fmt::format("{} (deployment {})\n", startText, deployment.id))
              << sys::flush;
  if (flags.detach) {
    *env.Stdout << fmt::format("Not waiting. Follow it with 'quarn status -a {}'.\n", app)
                << sys::flush;
    return {};
  }
  std::string appName(app);
  // The lambda holds references, which is enough because waitForDeployment returns before appName
  // goes away.
  auto fetch = [&api, &appName](sys::Context& c, const std::string& id) {
    return api.GetDeployment(c, appName, id);
  };
  if (Status st = waitForDeployment(env, ctx, app, deployment, fetch); !st) return st;
  *env.Stdout << fmt::format("Release v{} of {} is live.\n", deployment.release, app) << sys::flush;
  return {};
}

}  // namespace quarn::cli
