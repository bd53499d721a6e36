// gendoc: writes the manual pages and the shell completion scripts of quarn
// from the real command tree, at build time.
//
//   gendoc <folder>   writes <folder>/man1/<page>.1 and <folder>/completion/
//                     quarn.bash, _quarn, quarn.fish and quarn.ps1
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "cli/env.h"
#include "completion.h"
#include "doc_tree.h"
#include "man_page.h"
#include "sys/files.h"

namespace {

using quarn::Status;

// The system's messages name the path already.
Status write(const std::string& path, const std::string& content) {
  return quarn::sys::writeFileAtomic(path, content, 0644);
}

Status writeAll(const std::string& folder) {
  quarn::cli::Env env;
  auto root = quarn::cli::NewRoot(env);
  const auto tree = quarn::gendoc::describeTree(*root);

  const std::string man = folder + "/man1";
  const std::string completion = folder + "/completion";
  for (const std::string& dir : {man, completion}) {
    if (Status st = quarn::sys::makeDirs(dir, 0755); !st) return st;
  }
  for (const auto& cmd : tree) {
    std::string page = quarn::gendoc::manPage(cmd, tree, quarn::cli::programVersion());
    if (Status st = write(man + "/" + cmd.pageName() + ".1", page); !st) return st;
  }
  const std::pair<const char*, std::string> scripts[] = {
      {"quarn.bash", quarn::gendoc::bashCompletion(tree)},
      {"_quarn", quarn::gendoc::zshCompletion(tree)},
      {"quarn.fish", quarn::gendoc::fishCompletion(tree)},
      {"quarn.ps1", quarn::gendoc::powershellCompletion(tree)},
  };
  for (const auto& [name, content] : scripts) {
    if (Status st = write(completion + "/" + name, content); !st) return st;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gendoc <folder>\n";
    return 2;
  }
  Status st = writeAll(argv[1]);
  if (!st) {
    std::cerr << "Error: " << st.error().text() << "\n";
    return 1;
  }
  return 0;
}
