/*
 * Converts a fly.toml into one main config and one config per split process group, then writes
 * them all beside the source. runImport first collects every output in a list, whose first entry
 * is the main quarn.toml, and checks names and existing files before it writes anything. Warnings
 * go to standard error after the writes, followed on standard output by the results and the steps
 * for the split apps. fixBuildPaths adjusts Dockerfile paths before the configs are moved into
 * that list.
 */
#include "cli/import.h"

#include <fmt/format.h>

#include <filesystem>

#include "appconfig/flyimport/flyimport.h"
#include "appconfig/marshal.h"
#include "base/host_path.h"
#include "base/text.h"
#include "cli/cli.h"
#include "sys/files.h"

namespace quarn::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kFileMode = 0644;

// Lexically cleaned, without a trailing separator.
fs::path cleanPath(const fs::path& p) {
  fs::path clean = p.lexically_normal();
  // A normalized `a/b/` has an empty file name, and its parent path is `a/b`. The first test
  // leaves a bare root such as `/` alone.
  if (clean.has_relative_path() && clean.filename().empty()) clean = clean.parent_path();
  return clean;
}

// A file name made from a process group must stay a file in the fly.toml's
// folder: separators would lead elsewhere, and a NUL would cut the name
// short at the system's door.
bool unsafeInFileName(std::string_view group) {
  // The explicit length 3 keeps the NUL in the set; without it the view would end before that
  // character.
  return group.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

struct ImportOptions {
  bool force = false;
};

// A missing file gets its own message with a hint, while other read errors keep their cause.
Status runImport(const Env& env, const ImportOptions& opts, const std::vector<std::string>& args) {
  const std::string flyPath = args.empty() ? "fly.toml" : args[0];
  Result<std::string> data = sys::readFile(flyPath);
  if (!data) {
    if (data.error().isNotFound()) {
      return fail(
          Error::plain(fmt::format("{} does not exist. Pass the path to a fly.toml", flyPath)));
    }
    return fail(data.error().wrap("reading " + flyPath));
  }
  Result<flyimport::FlyImport> imported = flyimport::ImportFly(*data);
  if (!imported) return fail(imported.error().wrap("importing " + flyPath));

  const std::string dir = hostDirName(flyPath);
  const std::string flyName = hostBaseName(flyPath);
  std::vector<std::string> warnings = std::move(imported->Warnings);
  // Must run before the config is moved into `files` below.
  if (std::string sentence = fixBuildPaths(imported->Config, dir); !sentence.empty()) {
    warnings.push_back(std::move(sentence));
  }
  // Split configs get the same treatment, but their sentences are dropped, so the main config's is
  // the only one shown.
  for (flyimport::SplitApp& split : imported->Split)
    (void)fixBuildPaths(split.Config, dir);

  // Copied now because the config is moved away below, while the split headers still need the
  // name.
  const std::string app = imported->Config.app;
  std::vector<ImportFile> files;
  // clang-format off
  files.push_back({resolveHostPath(dir, "quarn.toml"), std::move(imported->Config), "",
                   "# Imported from " + flyName + " by quarn import. Set org, or pass --org when you create the app.\n\n"});
  // clang-format on
  for (flyimport::SplitApp& split : imported->Split) {
    // Checked while the list is being built, so a bad group name stops the import before any file
    // is written.
    if (unsafeInFileName(split.Group)) {
      // clang-format off
      return fail(Error::plain(fmt::format("process group {} cannot name a file beside {}: its name has a slash, a backslash or a NUL character. Rename the group and run the import again", quote(split.Group), flyName)));
      // clang-format on
    }
    // clang-format off
    std::string header = fmt::format("# Process group {} of {}, imported from {} by quarn import. It runs as its own app\n# from the same image. Set org, or pass --org when you create the app.\n\n", quote(split.Group), app, flyName);
    // clang-format on
    files.push_back({resolveHostPath(dir, "quarn." + split.Group + ".toml"),
                     std::move(split.Config), split.Group, std::move(header)});
  }

  // A separate pass ahead of the writes: if only the last of three files exists, the first two are
  // not written either.
  if (!opts.force) {
    for (const ImportFile& file : files) {
      // A link counts, even one that leads nowhere: the write would land
      // wherever it points.
      if (sys::pathExists(file.path)) {
        return fail(Error::plain(
            fmt::format("{} already exists. Pass --force to overwrite it", file.path)));
      }
    }
  }
  // Files are written one by one, and a failure here leaves the earlier ones in place.
  for (const ImportFile& file : files) {
    std::string content = file.header + appconfig::Marshal(file.cfg);
    // Running the import again makes the file again, so it does not wait for
    // the disk, which would cost more than the whole import; the rename
    // still keeps anyone from reading half of it.
    Status written = sys::writeFileAtomicUnsynced(file.path, content, kFileMode);
    // The temporary file was created under the umask; the result is 0644.
    if (written) written = sys::setMode(file.path, kFileMode);
    if (!written) return fail(written.error().wrap("writing " + file.path));
  }

  // One write for all warnings: standard error writes each piece at once.
  std::string warningLines;
  for (const std::string& w : warnings)
    warningLines += "warning: " + w + "\n";
  *env.Stderr << warningLines << sys::flush;
  sys::Output& out = *env.Stdout;
  out << fmt::format("Wrote {} with {} warnings\n", files.front().path, warnings.size());
  // Only entries from the second on are moved out, so files.front() stays intact for the lines
  // below. The list always has that first entry.
  std::vector<ImportFile> splits(std::make_move_iterator(files.begin() + 1),
                                 std::make_move_iterator(files.end()));
  for (const ImportFile& file : splits) {
    out << fmt::format("Wrote {} for process group {}, the app {}\n", file.path, quote(file.group),
                       file.cfg.app);
  }
  const std::string& mainApp = files.front().cfg.app;
  if (!splits.empty()) printSplitSteps(out, mainApp, splits);
  out << sys::flush;
  return {};
}

}  // namespace

std::string fixBuildPaths(appconfig::Config& cfg, const std::string& flyDir) {
  // The config is changed only when every check passes; each early return leaves it as it was and
  // gives the empty text.
  if (!cfg.build) return "";
  appconfig::Build& build = *cfg.build;
  // An absolute path means the same from anywhere, and a context that is already set is left to
  // the user's choice.
  if (build.dockerfile.empty() || isAbsoluteHostPath(build.dockerfile) || !build.context.empty()) {
    return "";
  }
  // Found beside fly.toml, the path is already right for quarn.toml, even if the current directory
  // has such a file too.
  if (sys::fileExists(resolveHostPath(flyDir, build.dockerfile))) return "";
  if (!sys::fileExists(build.dockerfile)) return "";
  std::error_code ec;
  fs::path dir = fs::absolute(fsPath(flyDir), ec);
  if (ec) return "";
  fs::path cwd = fs::current_path(ec);
  if (ec) return "";
  // The way from fly.toml's folder to the current directory. For deploy/fly.toml imported from
  // /work/app with a Dockerfile there, the folder is /work/app/deploy, so rel is `..`, the context
  // becomes `..` and the Dockerfile `../Dockerfile`.
  fs::path rel = cleanPath(cwd).lexically_relative(cleanPath(dir));
  // Empty when no relative path exists, as between two Windows drives.
  if (rel.empty()) return "";
  build.context = slashHostPath(utf8Path(rel));
  build.dockerfile = slashHostPath(utf8Path(cleanPath(rel / fsPath(build.dockerfile))));
  // clang-format off
  return fmt::format("build.dockerfile is relative to the current directory; set build.context = {} and build.dockerfile = {}, which are relative to quarn.toml", quote(build.context), quote(build.dockerfile));
  // clang-format on
}

// Prints the heading even for an empty list, so the caller checks first. The steps for each app
// are in the order to run them: the app is created before it gets secrets and a deployment.
void printSplitSteps(sys::Output& out, std::string_view mainApp,
                     const std::vector<ImportFile>& splits) {
  // clang-format off
  out << fmt::format("\nFly ran these process groups inside {}. On Quarn each is its own app. Before the first deploy, run for each:\n", mainApp);
  // clang-format on
  for (const ImportFile& file : splits) {
    out << fmt::format("\n  quarn apps create {} --org <org>\n", file.cfg.app);
    out << fmt::format("  quarn secrets set -a {} NAME=VALUE ...\n", file.cfg.app);
    out << fmt::format("  quarn deploy --config {}\n", slashHostPath(file.path));
  }
  // clang-format off
  out << fmt::format("\nGive each app the secrets its group needs. fly secrets list -a {} shows their names.\n", mainApp);
  // clang-format on
}

std::unique_ptr<cmdline::Command> newImportCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("import [path/to/fly.toml]",
                                                "Write quarn.toml from a fly.toml");
  cmd->longHelp =
      "Reads a fly.toml (default ./fly.toml) and writes quarn.toml next to it. Every\n"
      "setting that was dropped or changed is printed as a warning. Read them before\n"
      "you deploy.\n"
      "\n"
      "A Quarn app runs one command. When fly.toml has several [processes] groups,\n"
      "quarn.toml runs the group that serves http, and each other group is written to\n"
      "quarn.<group>.toml as its own app, with the commands to create and deploy it.";
  // With at most one argument let through, runImport needs to look only at args[0].
  cmd->args = args(cmdline::MaximumNArgs(1));
  // Shared with the run closure, so the target of the --force flag lives as long as the command
  // can run. env is captured by reference and must outlive the command.
  auto opts = std::make_shared<ImportOptions>();
  cmd->flags().boolVar(&opts->force, "force", 0, false, "Overwrite an existing quarn.toml");
  cmd->run = [&env, opts](cmdline::Command&, const std::vector<std::string>& given) {
    return runImport(env, *opts, given);
  };
  return cmd;
}

}  // namespace quarn::cli
