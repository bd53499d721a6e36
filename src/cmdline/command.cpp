#include "cmdline/command.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "cmdline/flag_parser.h"
#include "sys/standard_streams.h"

namespace quarn::cmdline {

Command::Command(std::string useLine, std::string shortText)
    : use(std::move(useLine)), shortHelp(std::move(shortText)) {}

namespace {

std::string_view firstWordOf(std::string_view use) {
  return use.substr(0, use.find(' '));
}

}  // namespace

Command& Command::addCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  // children_ and declared_ run in parallel: each index has an entry in both, here an empty one
  // because the command already exists.
  declared_.emplace_back();
  return *children_.back();
}

void Command::addLazyCommand(std::string name, std::string shortText, CommandFactory make) {
  children_.emplace_back();
  declared_.push_back({std::move(name), std::move(shortText), std::move(make)});
}

const std::vector<std::unique_ptr<Command>>& Command::commands() const {
  for (size_t i = 0; i < children_.size(); ++i)
    (void)child(i);
  return children_;
}

Command& Command::child(size_t index) const {
  std::unique_ptr<Command>& slot = children_[index];
  if (slot) return *slot;
  Declared& declared = declared_[index];
  std::unique_ptr<Command> made = declared.make();
  // childName answers from the declaration until the command is made, so the two have to agree.
  // The check comes before any change: after a throw the slot is still empty and the declaration
  // whole.
  if (!made || made->name() != declared.name || made->shortHelp != declared.shortHelp) {
    throw std::logic_error("command " + declared.name +
                           " was made with another name or short help than it was declared with");
  }
  declared = {};
  // Only this view of the tree is const: every command is owned by a
  // non-const parent or by whoever holds the root.
  made->parent_ = const_cast<Command*>(this);
  slot = std::move(made);
  // The slot is filled and the parent set by now, so the hook gets a command that is part of the
  // tree. Only the nearest hook runs, this command's own first.
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->made_) {
      c->made_(*slot);
      break;
    }
  }
  return *slot;
}

// Makes no command, so findChild can compare names and make just the one that matches.
std::string_view Command::childName(size_t index) const {
  if (children_[index]) return firstWordOf(children_[index]->use);
  return declared_[index].name;
}

std::string Command::name() const {
  return std::string(firstWordOf(use));
}

std::string Command::commandPath() const {
  if (parent_ == nullptr) return name();
  return parent_->commandPath() + " " + name();
}

Command* Command::root() {
  Command* c = this;
  while (c->parent_ != nullptr)
    c = c->parent_;
  return c;
}

const Command* Command::root() const {
  const Command* c = this;
  while (c->parent_ != nullptr)
    c = c->parent_;
  return c;
}

// Own flags come first, then persistent ones from the nearest ancestor up to the root; an
// ancestor's plain flags are not included.
std::vector<const FlagSet*> Command::flagSets() const {
  std::vector<const FlagSet*> sets{&flags_, &persistentFlags_};
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    sets.push_back(&c->persistentFlags_);
  }
  return sets;
}

bool Command::flagChanged(std::string_view longName) const {
  const Flag* f = FlagScope(flagSets()).lookup(longName);
  return f != nullptr && f->changed();
}

void Command::setStreams(sys::Input* in, sys::Output* out, sys::Output* err) {
  in_ = in;
  out_ = out;
  err_ = err;
}

sys::Input& Command::in() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->in_ != nullptr) return *c->in_;
  }
  return sys::standardInput();
}

sys::Output& Command::out() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->out_ != nullptr) return *c->out_;
  }
  return sys::standardOutput();
}

sys::Output& Command::err() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->err_ != nullptr) return *c->err_;
  }
  return sys::standardError();
}

sys::Context& Command::context() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->ctx_ != nullptr) return *c->ctx_;
  }
  // Only execute sets the context; asking before that is a programming error.
  std::abort();
}

Error Command::flagError(const std::string& message) {
  for (Command* c = this; c != nullptr; c = c->parent_) {
    // The handler may belong to an ancestor, but it gets the command in which the error arose.
    if (c->flagError_) return c->flagError_(*this, message);
  }
  return Error::plain(message);
}

Command* Command::helpCommand() {
  // Only a root with children has this command. It is kept apart from children_, so commands()
  // does not list it.
  if (parent_ != nullptr || children_.empty()) return nullptr;
  if (!helpCommand_) {
    auto help = std::make_unique<Command>("help [command]", "Help about any command");
    help->longHelp = "Help provides help for any command in the application.\nSimply type " +
                     name() + " help [path to command] for full details.";
    help->run = [](Command& self, const std::vector<std::string>& words) {
      return self.runHelpCommand(words);
    };
    help->parent_ = this;
    helpCommand_ = std::move(help);
  }
  return helpCommand_.get();
}

Command* Command::findChild(std::string_view word) {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (childName(i) == word) return &child(i);
  }
  // Checked after the children, so a child named help wins.
  if (word == "help") return helpCommand();
  return nullptr;
}

Command* Command::find(std::vector<std::string>& argv) {
  Command* cmd = this;
  while (true) {
    std::optional<size_t> word = firstWord(FlagScope(cmd->flagSets()), argv);
    if (!word) return cmd;
    Command* next = cmd->findChild(argv[*word]);
    // The word stays in argv, where executeHere takes it as an argument or reports it as unknown.
    if (next == nullptr) return cmd;
    // Flags before the word stay: if -v takes no value and both words name commands, -v apps list
    // ends as just -v.
    argv.erase(argv.begin() + static_cast<std::ptrdiff_t>(*word));
    cmd = next;
  }
}

void Command::addHelpFlag() {
  FlagScope scope(flagSets());
  // Also true when the command is executed again, or when a flag set in scope brings its own help
  // flag.
  if (scope.lookup("help") != nullptr) return;
  char shorthand = scope.lookupShorthand('h') == nullptr ? 'h' : 0;
  flags_.boolVar(&helpFlag_, "help", shorthand, false, "help for " + name());
}

Status Command::executeHere(const std::vector<std::string>& argv) {
  addHelpFlag();
  auto positional = parseFlags(FlagScope(flagSets()), argv);
  if (!positional) return fail(flagError(positional.error().text()));
  // Comes before the argument check, so that --help works without the arguments the command
  // requires.
  if (helpFlag_) {
    out() << help();
    return {};
  }
  if (args) {
    if (auto s = args(*this, *positional); !s) return s;
  } else if (!run && !children_.empty() && !positional->empty()) {
    return fail(Error::usage(commandPath(), "unknown command " + quote(positional->front()) +
                                                " for " + quote(commandPath())));
  }
  if (!run) {
    out() << help();
    return {};
  }
  return run(*this, *positional);
}

Status Command::runHelpCommand(const std::vector<std::string>& words) {
  // Starts from the root because this runs on the help command itself; without words the root's
  // help is printed.
  Command* target = root();
  for (const std::string& w : words) {
    target = target->findChild(w);
    if (target == nullptr) {
      return fail(Error::usage(commandPath(), "unknown help topic " + quote(join(words, " "))));
    }
  }
  out() << target->help();
  return {};
}

Status Command::execute(sys::Context& ctx, const std::vector<std::string>& argv) {
  // The command that runs finds this through its parents. argv starts after the program name,
  // which find would otherwise take for a command word.
  ctx_ = &ctx;
  std::vector<std::string> rest = argv;
  Command* cmd = find(rest);
  return cmd->executeHere(rest);
}

}  // namespace quarn::cmdline
