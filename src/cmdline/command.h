// A generic command-line parser: nested commands, own and inherited flags,
// positional-argument validators and generated help. It knows nothing of
// the program that uses it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmdline/flags.h"
#include "sys/context.h"
#include "sys/streams.h"

namespace quarn::cmdline {

class Command;

// Checks the positional arguments; the error text is the validator's message.
using PositionalArgs = std::function<Status(const Command&, const std::vector<std::string>&)>;
// "unknown command %q for %q" with the first argument and the command path.
PositionalArgs NoArgs();
// "accepts %d arg(s), received %d".
PositionalArgs ExactArgs(int n);
// "accepts at most %d arg(s), received %d".
PositionalArgs MaximumNArgs(int n);
// "requires at least %d arg(s), only received %d".
PositionalArgs MinimumNArgs(int n);

using RunFunc = std::function<Status(Command&, const std::vector<std::string>&)>;
// Turns a flag-parsing message into the error that execute returns.
using FlagErrorFunc = std::function<Error(Command&, const std::string& message)>;
// Makes a subcommand declared with addLazyCommand.
using CommandFactory = std::function<std::unique_ptr<Command>()>;
// Sees each command that a factory made, once it is in the tree.
using MadeFunc = std::function<void(Command&)>;

class Command {
 public:
  Command(std::string use, std::string shortHelp);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string use;
  std::string shortHelp;
  std::string longHelp;
  PositionalArgs args;  // empty: any arguments
  RunFunc run;          // empty: the command only holds subcommands
  std::map<std::string, std::string> annotations;

  // Returns the added command, now owned by this one.
  Command& addCommand(std::unique_ptr<Command> child);
  // Declares a subcommand that `make` builds only once it is needed: when a
  // command line or the help command names it, or commands() is called. A
  // program with many commands then builds only the one it runs. Help lists
  // `name` and `shortHelp` without making the command, so the made command
  // must have the same ones (std::logic_error otherwise).
  void addLazyCommand(std::string name, std::string shortHelp, CommandFactory make);
  // Every subcommand in the order they were added; declared ones are made
  // first, which changes nothing else that one can see of the tree.
  const std::vector<std::unique_ptr<Command>>& commands() const;
  Command* parent() const { return parent_; }

  // The first word of the use line.
  std::string name() const;
  // Names from the root down, separated by spaces ("quarn auth login").
  std::string commandPath() const;

  // Flags of this command only, and flags it passes on to its subcommands.
  FlagSet& flags() { return flags_; }
  FlagSet& persistentFlags() { return persistentFlags_; }
  // Whether the named flag (own or inherited) was given on the command line.
  bool flagChanged(std::string_view longName) const;

  // Streams, the flag-error hook and the context are set on the root and
  // inherited by every command below it.
  // Without them, the process's own.
  void setStreams(sys::Input* in, sys::Output* out, sys::Output* err);
  sys::Input& in() const;
  sys::Output& out() const;
  sys::Output& err() const;
  void setFlagErrorFunc(FlagErrorFunc fn) { flagError_ = std::move(fn); }
  // Runs on each command that a factory below this one makes, before
  // anything else uses it; the factory's whole result is in the tree by then.
  void setMadeFunc(MadeFunc fn) { made_ = std::move(fn); }
  sys::Context& context() const;

  // The generated help text of this command.
  std::string help() const;

  // On the root: finds the command named by the leading words of `argv`
  // (flags may come before, between and after them), parses its flags,
  // checks its arguments and runs it. -h/--help and the root's `help`
  // command print help on out() instead. A command without a run function
  // prints its help when it has no arguments; given any while it has
  // subcommands and no validator, it fails with the usage error "unknown
  // command %q for %q". Nothing is printed for errors. Flag errors go
  // through the flag-error hook; without one they are plain errors. Flags
  // keep what they were given, so a tree is meant to execute once.
  Status execute(sys::Context& ctx, const std::vector<std::string>& argv);

 private:
  Command* root();
  const Command* root() const;
  // The root's `help` command; it exists once the root has subcommands.
  Command* helpCommand();
  Command* findChild(std::string_view name);
  // The subcommand at `index`, made now if it was declared lazily.
  Command& child(size_t index) const;
  std::string_view childName(size_t index) const;
  // Removes the words naming the command from `argv`.
  Command* find(std::vector<std::string>& argv);
  Status executeHere(const std::vector<std::string>& args);
  Status runHelpCommand(const std::vector<std::string>& words);
  Error flagError(const std::string& message);
  // Own flags, own persistent flags, then the ancestors' persistent flags.
  std::vector<const FlagSet*> flagSets() const;
  void addHelpFlag();

  // What addLazyCommand declared; emptied once the command is made.
  struct Declared {
    std::string name;
    std::string shortHelp;
    CommandFactory make;
  };

  Command* parent_ = nullptr;
  // Null where a declared command has not been made yet; declared_ runs
  // alongside, with empty entries for the commands that were added made.
  mutable std::vector<std::unique_ptr<Command>> children_;
  mutable std::vector<Declared> declared_;
  FlagSet flags_;
  FlagSet persistentFlags_;
  sys::Input* in_ = nullptr;
  sys::Output* out_ = nullptr;
  sys::Output* err_ = nullptr;
  FlagErrorFunc flagError_;
  MadeFunc made_;
  sys::Context* ctx_ = nullptr;
  bool helpFlag_ = false;
  std::unique_ptr<Command> helpCommand_;
};

}  // namespace quarn::cmdline
