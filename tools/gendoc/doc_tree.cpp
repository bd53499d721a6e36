/*
 * Flattens a command tree into a list of CommandDoc records for the generators to read.
 * describeTree starts at the root, and describe fills one record with flags, help and subcommands
 * before it calls itself for each child. Parents therefore come before their children, and
 * siblings are in order of name.
 */
#include "doc_tree.h"

#include <algorithm>
#include <set>

#include "base/text.h"

namespace quarn::gendoc {

namespace {

FlagDoc describeFlag(const cmdline::Flag& f) {
  FlagDoc d{.name = f.name(),
            .shorthand = f.shorthand(),
            .typeWord = f.typeWord(),
            .usage = f.usage(),
            .defaultNote = {},
            .choices = f.choices()};
  // Only a default other than the zero value is noted: an integer flag defaulting to 3 gets "
  // (default 3)".
  if (!f.zeroDefault()) {
    d.defaultNote =
        " (default " + (f.typeWord() == "string" ? quote(f.defaultText()) : f.defaultText()) + ")";
  }
  return d;
}

void addUnseen(std::vector<FlagDoc>& out, std::set<std::string>& seen,
               const cmdline::FlagSet& set) {
  for (const cmdline::Flag* f : set.sorted()) {
    // The first flag with a name wins; `seen` is shared between calls, so a later set cannot add
    // the name again.
    if (seen.insert(f->name()).second) out.push_back(describeFlag(*f));
  }
}

bool shorthandTaken(const CommandDoc& doc, char c) {
  auto uses = [c](const FlagDoc& f) { return f.shorthand == c; };
  return std::ranges::any_of(doc.flags, uses) || std::ranges::any_of(doc.inherited, uses);
}

void describe(cmdline::Command& cmd, std::vector<CommandDoc>& out) {
  CommandDoc doc;
  doc.path = cmd.commandPath();
  doc.name = cmd.name();
  doc.useLine = cmd.parent() != nullptr ? cmd.parent()->commandPath() + " " + cmd.use : cmd.use;
  if (doc.useLine.find("[flags]") == std::string::npos) doc.useLine += " [flags]";
  doc.shortHelp = cmd.shortHelp;
  doc.longHelp = cmd.longHelp;

  // The parser defines the help flag only on the command that runs, so it
  // is added here the way help shows it.
  std::set<std::string> seen;
  // The order decides which definition is shown: the command's own flags, then its persistent
  // ones, then those of its ancestors from the nearest outwards.
  addUnseen(doc.flags, seen, cmd.flags());
  addUnseen(doc.flags, seen, cmd.persistentFlags());
  for (cmdline::Command* c = cmd.parent(); c != nullptr; c = c->parent()) {
    addUnseen(doc.inherited, seen, c->persistentFlags());
  }
  // Must follow the ancestor loop, as an inherited flag may already be called "help" or use -h. In
  // the second case help is listed without a short form.
  if (!seen.contains("help")) {
    doc.flags.push_back({.name = "help",
                         .shorthand = shorthandTaken(doc, 'h') ? '\0' : 'h',
                         .typeWord = {},
                         .usage = "help for " + doc.name,
                         .defaultNote = {},
                         .choices = {}});
  }
  std::ranges::sort(doc.flags, {}, &FlagDoc::name);
  std::ranges::sort(doc.inherited, {}, &FlagDoc::name);

  std::vector<cmdline::Command*> children;
  for (const auto& child : cmd.commands())
    children.push_back(child.get());
  // Sorts a list of plain pointers, which leaves the command's own order of children alone.
  std::ranges::sort(children, {}, &cmdline::Command::name);
  for (const cmdline::Command* child : children)
    doc.subcommands.push_back({child->name(), child->shortHelp, false});
  if (cmd.parent() == nullptr && !children.empty()) {
    doc.subcommands.push_back({"help", "Help about any command", true});
    // "help" was appended at the end, so the list is sorted again to put it in its place.
    std::ranges::sort(doc.subcommands, {}, &SubcommandDoc::name);
  }
  if (auto it = cmd.annotations.find("quarn.token"); it != cmd.annotations.end()) {
    doc.tokenKind = it->second;
  }

  // The record is moved out before the recursion, which puts the parent first; `doc` must not be
  // used after this.
  out.push_back(std::move(doc));
  for (cmdline::Command* child : children)
    describe(*child, out);
}

}  // namespace

std::string CommandDoc::pageName() const {
  std::string page = path;
  // "quarn app list" becomes "quarn-app-list".
  std::ranges::replace(page, ' ', '-');
  return page;
}

bool CommandDoc::hasFlag(std::string_view flagName) const {
  auto named = [flagName](const FlagDoc& f) { return f.name == flagName; };
  return std::ranges::any_of(flags, named) || std::ranges::any_of(inherited, named);
}

std::vector<CommandDoc> describeTree(cmdline::Command& root) {
  std::vector<CommandDoc> docs;
  describe(root, docs);
  return docs;
}

}  // namespace quarn::gendoc
