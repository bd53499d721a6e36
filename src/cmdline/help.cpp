/*
 * Builds the help text of a command: description, usage line, subcommands, its own flags and the
 * flags it takes over from its parents. Command::help gathers the parts in that order and leaves
 * the alignment of the subcommands to commandList. One set of seen names runs through both flag
 * lists, and the command's own flags go in first, so a name defined at several levels is shown
 * once, for the nearest level.
 */
#include <algorithm>
#include <set>
#include <string>

#include "base/text.h"
#include "cmdline/command.h"
#include "cmdline/flag_parser.h"

namespace quarn::cmdline {

namespace {

constexpr size_t kMinNamePadding = 11;

std::string_view trimRightSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

// Views into the commands, which outlive the help text.
struct CommandLine {
  std::string_view name;
  std::string_view shortHelp;
};

std::string commandList(std::vector<CommandLine> lines) {
  std::ranges::sort(lines, {}, &CommandLine::name);
  size_t padding = kMinNamePadding;
  for (const auto& l : lines)
    padding = std::max(padding, runeCount(l.name));
  std::string out;
  for (const auto& l : lines) {
    out += "\n  ";
    out += l.name;
    // Pads the names to one width so that the short texts line up. With "get" and "list" the width
    // stays 11: "get" is followed by 8 spaces and the separating one, so its text starts 14
    // characters into the line.
    out.append(padding - runeCount(l.name), ' ');
    out += ' ';
    out += l.shortHelp;
  }
  return out;
}

void addUnseen(std::vector<const Flag*>& out, std::set<std::string>& seen, const FlagSet& set) {
  for (const Flag* f : set.sorted()) {
    if (seen.insert(f->name()).second) out.push_back(f);
  }
}

}  // namespace

std::string Command::help() const {
  std::string out;
  const std::string& description = longHelp.empty() ? shortHelp : longHelp;
  if (!description.empty()) {
    out += trimRightSpace(description);
    out += "\n\n";
  }

  std::string useLine = parent_ != nullptr ? parent_->commandPath() + " " + use : use;
  // A use text that already places [flags] itself is kept as it is.
  if (useLine.find("[flags]") == std::string::npos) useLine += " [flags]";
  out += "Usage:\n  " + useLine;

  const bool hasSubcommands = !children_.empty();
  if (hasSubcommands) {
    out += "\n  " + commandPath() + " [command]";
    std::vector<CommandLine> lines;
    // Declared commands are listed without being made.
    for (size_t i = 0; i < children_.size(); ++i) {
      const std::string& text = children_[i] ? children_[i]->shortHelp : declared_[i].shortHelp;
      lines.push_back({childName(i), text});
    }
    if (parent_ == nullptr) lines.push_back({"help", "Help about any command"});
    out += "\n\nAvailable Commands:" + commandList(std::move(lines));
  }

  // The help flag is only defined when the command runs; show it the same
  // way before that.
  FlagSet helpFlagSet;
  bool unused = false;
  FlagScope scope(flagSets());
  if (scope.lookup("help") == nullptr) {
    // The shorthand is given up when another flag in scope already holds 'h'.
    char shorthand = scope.lookupShorthand('h') == nullptr ? 'h' : 0;
    helpFlagSet.boolVar(&unused, "help", shorthand, false, "help for " + name());
  }
  std::vector<const Flag*> local;
  std::set<std::string> seen;
  addUnseen(local, seen, flags_);
  addUnseen(local, seen, persistentFlags_);
  addUnseen(local, seen, helpFlagSet);
  std::ranges::sort(local, {}, &Flag::name);
  out += "\n\nFlags:\n" + flagUsages(local);

  std::vector<const Flag*> inherited;
  // Goes from the nearest parent outward; the other way round, a farther command's flag would hide
  // a nearer one of the same name.
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    addUnseen(inherited, seen, c->persistentFlags_);
  }
  std::ranges::sort(inherited, {}, &Flag::name);
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + flagUsages(inherited);

  if (hasSubcommands) {
    out +=
        "\n\nUse \"" + commandPath() + " [command] --help\" for more information about a command.";
  }
  out += "\n";
  return out;
}

}  // namespace quarn::cmdline
