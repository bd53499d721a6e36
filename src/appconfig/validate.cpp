/*
 * Checks a config against fixed limits and name patterns, and gathers a message for each broken
 * rule instead of stopping at the first. Validate and its two helpers append to one shared vector,
 * so the order of the checks is the order of the lines in the final error. An empty vector means
 * success. The hostname and volume size checks can also be called on their own, outside a full
 * validation.
 */
#include "appconfig/validate.h"

#include <string>
#include <vector>

#include "base/path.h"
#include "base/text.h"

namespace quarn::appconfig {

namespace {

constexpr Size kMinMemory{64 * Size::kMB};
constexpr Size kMinVolume{Size::kGB};
constexpr Size kMaxVolume{500 * Size::kGB};
constexpr Duration kMaxStopTimeout{24 * Duration::kHour};

bool isStrategy(std::string_view s) {
  return s == "start-first" || s == "stop-first" || s == "immediate";
}

bool isStopSignal(std::string_view s) {
  for (std::string_view sig :
       {"SIGTERM", "SIGINT", "SIGQUIT", "SIGHUP", "SIGUSR1", "SIGUSR2", "SIGKILL"}) {
    if (s == sig) return true;
  }
  return false;
}

// The path must come back from cleanPath unchanged, so a spelling that cleaning would alter is
// refused with a message, not silently corrected.
bool isCleanAbsolutePath(std::string_view p) {
  return p != "/" && startsWith(p, "/") && cleanPath(p) == p;
}

void checkHTTP(const HTTP& http, std::vector<std::string>& problems) {
  if (http.port < 1 || http.port > 65535) {
    problems.push_back("http.port " + std::to_string(http.port) + " must be between 1 and 65535");
  }
  for (const std::string& domain : http.domains) {
    if (!ValidHostname(domain)) {
      problems.push_back("http.domains entry " + quote(domain) + " is not a lowercase hostname");
    }
  }
  if (http.check && !startsWith(http.check->path, "/")) {
    problems.push_back("http.check.path " + quote(http.check->path) + " must start with /");
  }
}

void checkMounts(const Config& cfg, std::vector<std::string>& problems) {
  // Too many entries does not end the checks: each mount is still examined below, so one run
  // reports its problems as well.
  if (cfg.mounts.size() > 1) {
    problems.push_back("[[mounts]] has " + std::to_string(cfg.mounts.size()) +
                       " entries; an instance mounts one volume, so keep one");
  }
  for (const Mount& m : cfg.mounts) {
    if (!matchesVolumeName(m.source)) {
      problems.push_back("mounts.source " + quote(m.source) +
                         " must be at most 30 lowercase letters, digits and underscores");
    }
    if (!isCleanAbsolutePath(m.destination)) {
      problems.push_back("mounts.destination " + quote(m.destination) +
                         " must be an absolute path such as /data, not / and without a trailing "
                         "slash");
    }
    // The shared check knows nothing of config keys, so the key goes in front: 512mb gives
    // "mounts.initial_size: volume size 512mb must be between 1gb and 500gb".
    if (Status st = CheckVolumeSize(m.initialSize); !st) {
      problems.push_back("mounts.initial_size: " + st.error().text());
    }
  }
  // A count of 0 passes. A count of 101 gets this message after the general range message from
  // Validate.
  if (cfg.scale.count > 1) {
    problems.push_back("scale.count " + std::to_string(cfg.scale.count) +
                       " is too many for an app with [[mounts]]: one volume is mounted by one "
                       "instance, so set it to 1");
  }
  // An unknown strategy is reported twice, first by the general test in Validate and then here.
  if (cfg.deploy.strategy != "stop-first") {
    problems.push_back("deploy.strategy " + quote(cfg.deploy.strategy) +
                       " cannot be used with [[mounts]]: two instances must never write one "
                       "volume, so use stop-first");
  }
}

}  // namespace

bool ValidHostname(std::string_view host) {
  // The length test comes first, so the pattern is not run on a host longer than 253 bytes.
  return host.size() <= 253 && matchesHostnamePattern(host);
}

Status CheckVolumeSize(Size size) {
  // Both limits are themselves accepted: exactly 1gb and exactly 500gb pass.
  if (size < kMinVolume || size > kMaxVolume) {
    return fail(Error::plain("volume size " + size.str() + " must be between " + kMinVolume.str() +
                             " and " + kMaxVolume.str()));
  }
  return {};
}

Status Validate(const Config& cfg) {
  std::vector<std::string> problems;
  if (cfg.app.empty()) {
    problems.push_back(
        "app is missing: add app = \"name\" to the config, or pass --app to quarn deploy");
  } else if (!matchesNamePattern(cfg.app)) {
    problems.push_back("app " + quote(cfg.app) +
                       " must be lowercase letters, digits and hyphens, at most 63 characters");
  }
  // The organisation is optional, so an empty one is accepted without a pattern test.
  if (!cfg.org.empty() && !matchesNamePattern(cfg.org)) {
    problems.push_back("org " + quote(cfg.org) + " must be lowercase letters, digits and hyphens");
  }
  for (const auto& [name, value] : cfg.env) {
    if (!matchesVariableName(name)) {
      problems.push_back("env name " + quote(name) +
                         " must be letters, digits and underscores, not starting with a digit");
    }
  }
  if (cfg.http) checkHTTP(*cfg.http, problems);
  if (cfg.scale.count < 0 || cfg.scale.count > 100) {
    problems.push_back("scale.count " + std::to_string(cfg.scale.count) +
                       " must be between 0 and 100");
  }
  if (cfg.scale.memory < kMinMemory) {
    problems.push_back("scale.memory " + cfg.scale.memory.str() + " must be at least 64mb");
  }
  if (!isStrategy(cfg.deploy.strategy)) {
    problems.push_back("deploy.strategy " + quote(cfg.deploy.strategy) +
                       " must be start-first, stop-first or immediate");
  }
  // The guard is needed because checkMounts demands stop-first whatever the mounts hold; without
  // it, a config with no volume could not use start-first or immediate.
  if (!cfg.mounts.empty()) checkMounts(cfg, problems);
  if (!isStopSignal(cfg.stop.signal)) {
    problems.push_back("stop.signal " + quote(cfg.stop.signal) +
                       " must be one of SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGUSR1, SIGUSR2, "
                       "SIGKILL");
  }
  if (cfg.stop.timeout > kMaxStopTimeout) {
    problems.push_back("stop.timeout " + cfg.stop.timeout.str() + " must be at most 24h");
  }
  if (problems.empty()) return {};
  return fail(Error::plain(join(problems, "\n")));
}

}  // namespace quarn::appconfig
