// Warning texts that many imports end with, written out whole so a test
// fails when the program's wording drifts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "appconfig/flyimport/flyimport.h"

namespace quarn::flyimport::testing {

// Expected when the input has no [build] table. An empty [build] is enough to keep this warning
// out, so most test inputs carry a bare one.
inline const std::string kNoBuild =
    "fly.toml has no [build] section, so quarn deploy can only deploy an image given with "
    "--image. To build with quarn deploy, add build.dockerfile and build.context to quarn.toml, "
    "as your flyctl command line gave them.";
// Belongs to an app with neither http nor a volume. For a split app, the tests put its name and a
// colon in front.
inline const std::string kStopFirstNoHttp =
    "deploy.strategy is stop-first. The app serves no http, and Fly's rolling deploy replaces "
    "each machine in place, so the old instance stops before the new one starts, as on Fly.";
inline const std::string kStartFirstHttp =
    "deploy.strategy is start-first, so the app keeps serving during a deploy. Quarn starts the "
    "new instance and waits for its health check before it stops the old one, so two copies run "
    "for a moment. Fly's rolling deploy replaced each machine in place instead. If the app must "
    "never run twice, for example because it runs cron jobs in process or holds the only "
    "connection to an outside service, set deploy.strategy = \"stop-first\".";
// Replaces both the http and the no-http wording when the app has a volume, because the mount
// decides the strategy first.
inline const std::string kStopFirstMount =
    "deploy.strategy is stop-first, because two instances must never write one volume. The old "
    "instance stops before the new one starts, so each deploy has a few seconds of downtime, "
    "longer when the new image must be pulled.";
inline const std::string kScale =
    "scale.count is 1, because fly.toml does not say how many machines Fly runs. Run fly scale "
    "show and set scale.count to match.";

// The name is pasted in unchanged, so the caller must pass it with its quotes, as in "\"data\"".
inline std::string volumeSentence(std::string_view quotedSource) {
  return "The volume " + std::string(quotedSource) +
         " is created empty on the first deploy. Copy its data from Fly first: https://" +
         QUARN_DOCS_HOST + "/moving-from-fly/#volumes";
}

// The context stays empty, which is what the importer yields when fly.toml names only a
// Dockerfile.
inline appconfig::Build build(std::string dockerfile, appconfig::StringMap args = {}) {
  return appconfig::Build{
      .dockerfile = std::move(dockerfile), .context = "", .args = std::move(args)};
}

// Imports `toml`, failing the test when the import fails.
inline FlyImport mustImport(std::string_view toml) {
  Result<FlyImport> r = ImportFly(toml);
  // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
  // value. The test therefore runs on with an empty FlyImport, and error() is read only after a
  // failure.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text()) << "\n--- fly.toml:\n" << toml;
  return r ? *r : FlyImport{};
}

}  // namespace quarn::flyimport::testing
