/*
 * Turns the state gathered by the section rules into the final result. The main process group
 * stays in cfg_, and each other group gets a changed copy of it as an app of its own. Memory,
 * command, http and mounts are settled first, then the strategies, then defaults and validation.
 * The config and the warnings are moved out at the end, so an importer can finish only once.
 */
#include <fmt/format.h>

#include <algorithm>

#include "appconfig/defaults.h"
#include "appconfig/flyimport/importer.h"
#include "appconfig/validate.h"
#include "base/text.h"

namespace quarn::flyimport {

using appconfig::Config;

Result<FlyImport> FlyImporter::finish() {
  auto [main, reason] = mainGroup();
  // Collects the indexes of the vm entries that sized some app. It is complete only after
  // memoryFor() has run for the main app and every split, and the loop over vmList_ below relies
  // on that.
  std::set<size_t> used;
  if (!main.empty()) cfg_.command = splitCommand(groups_.at(main));
  cfg_.scale.memory = memoryFor(main, used);

  FlyImport result;
  for (const std::string& group : otherGroups(main)) {
    // Config is a value: the copy shares nothing (build args, env, http) with
    // the main config.
    Config split = cfg_;
    split.app = splitName(cfg_.app, group);
    split.command = splitCommand(groups_.at(group));
    split.http.reset();
    split.mounts.clear();
    // The copy's http was cleared above and comes back only for a group listed in httpGroups_, so
    // a worker group does not inherit the web settings.
    bool servesHttp = std::find(httpGroups_.begin(), httpGroups_.end(), group) != httpGroups_.end();
    if (servesHttp && cfg_.http) split.http = cfg_.http;
    split.scale.memory = memoryFor(group, used);
    result.Split.push_back(SplitApp{.Group = group, .Config = std::move(split)});
  }

  for (size_t i = 0; i < vmList_.size(); ++i) {
    // With two entries that name no groups, memoryFor() picks index 0 each time, so index 1 is
    // never marked and is reported as a duplicate.
    if (used.contains(i)) continue;
    const FlyVM& entry = vmList_[i];
    if (!entry.groups.empty()) {
      // clang-format off
      warn(fmt::format("{} applies to process groups {}, which the app does not have, so it was dropped", entry.path, join(entry.groups, ", ")));
      // clang-format on
    } else {
      warn(fmt::format("{} was dropped. An earlier [[vm]] entry already sizes the app.",
                       entry.path));
    }
  }

  if (!result.Split.empty()) {
    std::vector<std::string> items;
    for (const SplitApp& split : result.Split) {
      items.push_back(fmt::format("{} as the app {}", quote(split.Group), split.Config.app));
    }
    // clang-format off
    warn(fmt::format("[processes] has {} groups, but a Quarn app runs one command until process groups exist. quarn.toml runs {}, {}. The other groups become their own apps from the same image, env and build: {}. Create and deploy each one with the commands printed below.", groups_.size(), quote(main), reason, join(items, ", ")));
    // clang-format on
    if (!cfg_.mounts.empty()) {
      // clang-format off
      warn(fmt::format("The volume {} stays with {}. The other process group apps get no volume, because two apps must never write one volume.", quote(cfg_.mounts.front().source), cfg_.app));
      // clang-format on
    }
  } else if (!main.empty()) {
    warn(fmt::format("[processes] has one group, {}. Its command is the app's command.",
                     quote(main)));
  }

  // This has to follow the loop that settles each split's http and mounts, and come before
  // SetDefaults(), which fills a strategy only when it is empty.
  cfg_.deploy.strategy = strategy(cfg_, "");
  for (SplitApp& split : result.Split) {
    split.Config.deploy.strategy = strategy(split.Config, split.Config.app + ": ");
  }
  // clang-format off
  warn("scale.count is 1, because fly.toml does not say how many machines Fly runs. Run fly scale show and set scale.count to match.");
  // clang-format on

  appconfig::SetDefaults(cfg_);
  // Validation sees the config with its defaults filled in. A failure here or in any split fails
  // the whole import, and the warnings gathered so far are not returned.
  if (Status st = appconfig::Validate(cfg_); !st) {
    return fail(st.error().wrap("the imported config is not valid"));
  }
  for (SplitApp& split : result.Split) {
    appconfig::SetDefaults(split.Config);
    if (Status st = appconfig::Validate(split.Config); !st) {
      return fail(st.error().wrap(
          fmt::format("the config for process group {} is not valid", quote(split.Group))));
    }
  }
  result.Config = std::move(cfg_);
  result.Warnings = std::move(warnings_);
  return result;
}

}  // namespace quarn::flyimport
