/*
 * Decides how new instances replace old ones and explains the choice to the user. deploy reads the
 * section and remembers Fly's strategy in flyStrategy_; strategy later combines it with the mounts
 * and http service of the config it is given. It must therefore run after deploy, or the choice in
 * fly.toml is not seen. strategyFor holds the cases for a config without volumes.
 */
#include <fmt/format.h>

#include "appconfig/flyimport/importer.h"
#include "base/text.h"

namespace quarn::flyimport {

namespace {

// clang-format off
constexpr std::string_view kNeverTwice = "If the app must never run twice, for example because it runs cron jobs in process or holds the only connection to an outside service, set deploy.strategy = \"stop-first\".";
// clang-format on

bool isFlyStrategy(std::string_view s) {
  for (std::string_view known :
       {"canary", "rolling", "bluegreen", "immediate", "stop-first", "start-first"}) {
    if (s == known) return true;
  }
  return false;
}

}  // namespace

void FlyImporter::deploy(std::optional<Table> section) {
  if (!section) return;
  Table& t = *section;
  if (auto s = str(t, "strategy", "deploy.strategy")) {
    // An unknown name leaves flyStrategy_ untouched. When that is empty, strategyFor ends in the
    // same two cases as for rolling.
    if (isFlyStrategy(*s)) {
      flyStrategy_ = *s;
    } else {
      // clang-format off
      warn(fmt::format("deploy.strategy {} is not a Fly strategy and was dropped. It is read as rolling, Fly's default.", quote(*s)));
      // clang-format on
    }
  }
  if (auto timeout = duration(t, "wait_timeout", "deploy.wait_timeout")) {
    cfg_.deploy.waitTimeout = *timeout;
  }
  // Looked up directly and not through str, so that a value of any type can be shown. The warning
  // is built before the erase because it still refers to the value.
  if (auto it = t.find("release_command"); it != t.end()) {
    // clang-format off
    warn(fmt::format("deploy.release_command {} is not supported and was dropped. Run it from CI before quarn deploy.", quote(valueText(it->second))));
    // clang-format on
    t.erase(it);
  }
  if (auto it = t.find("max_unavailable"); it != t.end()) {
    // clang-format off
    warn(fmt::format("deploy.max_unavailable = {} was dropped. Quarn replaces one instance at a time.", valueText(it->second)));
    // clang-format on
    t.erase(it);
  }
  unsupported(t, "deploy", {"release_command_timeout", "release_command_vm"});
  leftovers(t, "deploy");
}

// Returns the strategy and the sentence that explains it. Rolling, like an empty name, matches
// none of the named cases and is settled by hasHttp: start-first with an http service, stop-first
// without one.
std::pair<std::string, std::string> strategyFor(std::string_view flyStrategy, bool hasHttp) {
  if (flyStrategy == "canary" || flyStrategy == "bluegreen") {
    // clang-format off
    return {"start-first", fmt::format("deploy.strategy {} was changed to start-first, because Quarn has no {} strategy. start-first starts each new instance and waits for its health check before it stops an old one, so two copies run for a moment. {}", quote(flyStrategy), flyStrategy, kNeverTwice)};
    // clang-format on
  }
  if (flyStrategy == "immediate") {
    // clang-format off
    return {"immediate", "deploy.strategy is immediate, as on Fly. The old instances stop and the new ones start without waiting for health checks."};
    // clang-format on
  }
  // An explicit choice is kept even if the app serves no http.
  if (flyStrategy == "stop-first" || flyStrategy == "start-first") {
    return {std::string(flyStrategy),
            fmt::format("deploy.strategy is {}, as fly.toml says.", flyStrategy)};
  }
  if (hasHttp) {
    // clang-format off
    return {"start-first", fmt::format("deploy.strategy is start-first, so the app keeps serving during a deploy. Quarn starts the new instance and waits for its health check before it stops the old one, so two copies run for a moment. Fly's rolling deploy replaced each machine in place instead. {}", kNeverTwice)};
    // clang-format on
  }
  // clang-format off
  return {"stop-first", "deploy.strategy is stop-first. The app serves no http, and Fly's rolling deploy replaces each machine in place, so the old instance stops before the new one starts, as on Fly."};
  // clang-format on
}

std::string FlyImporter::strategy(const appconfig::Config& cfg, std::string_view prefix) {
  // A volume overrides every other rule, including an explicit start-first or immediate. The
  // wording says "changed" only if fly.toml named another strategy: immediate was changed to
  // stop-first, while an empty name simply is stop-first.
  if (!cfg.mounts.empty()) {
    std::string what =
        flyStrategy_.empty() || flyStrategy_ == "stop-first"
            ? std::string("deploy.strategy is stop-first")
            : fmt::format("deploy.strategy {} was changed to stop-first", quote(flyStrategy_));
    // clang-format off
    warn(fmt::format("{}{}, because two instances must never write one volume. The old instance stops before the new one starts, so each deploy has a few seconds of downtime, longer when the new image must be pulled.", prefix, what));
    // clang-format on
    return "stop-first";
  }
  auto [name, sentence] = strategyFor(flyStrategy_, cfg.http.has_value());
  warn(std::string(prefix) + sentence);
  return name;
}

}  // namespace quarn::flyimport
