/*
 * Parses the text of a fly.toml and runs the section rules over its top-level table in a fixed
 * order. Rules take their keys out of the table and write to cfg_ or to the importer's lists, so
 * the keys that remain at the end are the unknown ones. Most problems become warnings and the
 * import goes on. It stops for text that does not parse, a missing app name, a recorded err_ or a
 * failure in finish().
 */
#include <fmt/format.h>

#include "appconfig/flyimport/flyimport.h"
#include "appconfig/flyimport/importer.h"
#include "base/text.h"

namespace quarn::flyimport {

namespace {

// Signal names are ASCII, so only ASCII letters change case.
std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

Result<FlyImport> ImportFly(std::string_view data) {
  Result<Table> top = parseToml(data);
  if (!top) return fail(top.error().wrap("reading fly.toml"));
  // A new importer for each call keeps the warnings and groups of one import out of the next.
  FlyImporter importer;
  return importer.run(*top);
}

FlyImporter::FlyImporter() {
  // Set before any rule runs, so the configs that finish() copies from cfg_ carry it too.
  cfg_.compat.fly = true;
}

Result<FlyImport> FlyImporter::run(Table& top) {
  std::optional<std::string> app = str(top, "app", "app");
  // An app key of the wrong type ends here as well, since str() returns nothing for it. The name
  // is needed early because finish() derives the split apps' names from it.
  if (!app || app->empty()) {
    return fail(
        Error::plain("fly.toml has no app name. Add app = \"<name>\" and run the import again"));
  }
  cfg_.app = *app;

  if (auto region = str(top, "primary_region", "primary_region")) {
    warn(fmt::format("primary_region {} was dropped. Regions are chosen by placement.",
                     quote(*region)));
  }
  killSettings(top);
  unsupported(top, "", {"console_command", "swap_size_mb", "restart", "files"});

  std::vector<Table> mountList = tables(top, "mounts", "mounts");
  mounts(mountList);

  dropped(top, "statics", "[[statics]] was dropped. Serve static files from the app itself.");
  dropped(top, "metrics", "[metrics] was dropped. Quarn does not scrape Prometheus metrics yet.");
  dropped(top, "experimental", "[experimental] was dropped. Its keys have no Quarn equivalent.");

  processes(table(top, "processes", "processes"));
  build(top);

  // An empty [env] table is consumed like a filled one but leaves cfg_.env as it was.
  if (std::optional<Table> env = table(top, "env", "env"); env && !env->empty()) {
    cfg_.env = stringMap(*env);
  }

  httpService(table(top, "http_service", "http_service"));
  std::vector<Table> services = tables(top, "services", "services");
  for (size_t i = 0; i < services.size(); ++i)
    service(services[i], i);
  topChecks(table(top, "checks", "checks"));

  std::vector<Table> vmEntries = tables(top, "vm", "vm");
  vms(vmEntries);
  deploy(table(top, "deploy", "deploy"));

  // Must stay behind the last rule: a key still in the table at this point is reported as unknown,
  // even if a later call would have read it.
  leftovers(top, "");
  // An error recorded by a rule is looked at only here, after all sections have been read, and it
  // keeps finish() from running.
  if (err_) return fail(*err_);
  return finish();
}

void FlyImporter::killSettings(Table& top) {
  if (auto signal = str(top, "kill_signal", "kill_signal")) {
    // Trimming and upper-casing come before the prefix test, so "sigint" becomes "SIGINT" and gets
    // no second prefix, while " term " becomes "TERM" and then "SIGTERM".
    std::string name = upperAscii(trimSpace(*signal));
    if (!startsWith(name, "SIG")) name = "SIG" + name;
    cfg_.stop.signal = name;
  }
  // Without a usable value the timeout stays zero, and SetDefaults() later makes it 10 seconds.
  if (auto timeout = duration(top, "kill_timeout", "kill_timeout")) cfg_.stop.timeout = *timeout;
}

void FlyImporter::build(Table& top) {
  // Tested before table() removes the key, to tell an absent section from one of the wrong type.
  // For the latter table() has already warned, so the code below just returns.
  if (!top.contains("build")) {
    // clang-format off
    warn("fly.toml has no [build] section, so quarn deploy can only deploy an image given with --image. To build with quarn deploy, add build.dockerfile and build.context to quarn.toml, as your flyctl command line gave them.");
    // clang-format on
    return;
  }
  std::optional<Table> section = table(top, "build", "build");
  if (!section) return;
  Table& t = *section;

  appconfig::Build b;
  // Becomes true when the section names another way to get an image. The end of the method then no
  // longer assumes a Dockerfile.
  bool notDockerfile = false;
  if (auto dockerfile = str(t, "dockerfile", "build.dockerfile")) b.dockerfile = *dockerfile;
  if (auto args = table(t, "args", "build.args")) b.args = stringMap(*args);
  if (auto target = str(t, "build-target", "build.build-target")) {
    // clang-format off
    warn(fmt::format("build.build-target {} was dropped. Quarn builds the last stage of the Dockerfile.", quote(*target)));
    // clang-format on
  }
  if (auto image = str(t, "image", "build.image")) {
    warn(fmt::format("build.image {} was dropped. Pass it with quarn deploy --image.",
                     quote(*image)));
    notDockerfile = true;
  }
  for (std::string_view key : {"builder", "buildpacks"}) {
    // Looked up directly because the value may have any type and its text goes into the warning.
    // The entry must stay in the table until that text has been made.
    auto it = t.find(std::string(key));
    if (it == t.end()) continue;
    // clang-format off
    warn(fmt::format("build.{} ({}) was dropped. quarn deploy builds with a Dockerfile only: add a Dockerfile and set build.dockerfile, or build the image elsewhere and deploy it with quarn deploy --image.", key, valueText(it->second)));
    // clang-format on
    t.erase(it);
    notDockerfile = true;
  }
  if (auto it = t.find("build-secrets"); it != t.end()) {
    Value secrets = std::move(it->second);
    t.erase(it);
    std::vector<std::string> names = stringList(secrets, "build.build-secrets");
    // clang-format off
    warn(fmt::format("build.build-secrets ({}) was dropped. quarn deploy cannot pass BuildKit secrets to docker build. Build the image in CI with the secrets and deploy it with quarn deploy --image.", join(names, ", ")));
    // clang-format on
  }
  leftovers(t, "build");

  // A section with only an image stores no build at all. An empty section gets the file name
  // "Dockerfile", and an image next to an explicit dockerfile still keeps the build.
  if (notDockerfile && b.dockerfile.empty()) return;
  if (b.dockerfile.empty()) b.dockerfile = "Dockerfile";
  cfg_.build = std::move(b);
}

}  // namespace quarn::flyimport
