// A command tree flattened into what its documentation and shell
// completions need, so that each writer reads plain records instead of
// walking the parser's objects.
#pragma once

#include <string>
#include <vector>

#include "cmdline/command.h"

namespace quarn::gendoc {

struct FlagDoc {
  std::string name;
  char shorthand = 0;
  // Empty for a boolean, which takes no value.
  std::string typeWord;
  std::string usage;
  // " (default ...)" as help shows it, or empty.
  std::string defaultNote;
  std::vector<std::string> choices;

  bool takesValue() const { return !typeWord.empty(); }
};

struct SubcommandDoc {
  std::string name;
  std::string shortHelp;
  // The root's help command, which the parser adds and which has no page.
  bool parserHelp = false;
};

struct CommandDoc {
  std::string path;  // "quarn apps create"
  std::string name;
  std::string useLine;  // as help shows it, with the parent's path
  std::string shortHelp;
  std::string longHelp;
  // Own flags (the help flag included), then those inherited from
  // ancestors, each sorted by name.
  std::vector<FlagDoc> flags;
  std::vector<FlagDoc> inherited;
  // Sorted by name; the root also lists its help command.
  std::vector<SubcommandDoc> subcommands;
  // The quarn.token annotation; empty when the command has none.
  std::string tokenKind;

  // "quarn-apps-create", the page's name.
  std::string pageName() const;
  bool hasFlag(std::string_view name) const;
};

// Every command of the tree, depth first, subcommands in name order, the
// root first. Not const: the parser hands out flag sets only mutably.
std::vector<CommandDoc> describeTree(cmdline::Command& root);

}  // namespace quarn::gendoc
