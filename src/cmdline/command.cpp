#include "cmdline/command.h"

#include <cstdlib>
#include <iostream>
#include <utility>

#include "base/text.h"
#include "cmdline/flag_parser.h"

namespace quarn::cmdline {

Command::Command(std::string useLine, std::string shortText)
    : use(std::move(useLine)), shortHelp(std::move(shortText)) {}

Command& Command::addCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

std::string Command::name() const {
  return use.substr(0, use.find(' '));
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

void Command::setStreams(std::istream* in, std::ostream* out, std::ostream* err) {
  in_ = in;
  out_ = out;
  err_ = err;
}

std::istream& Command::in() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->in_ != nullptr) return *c->in_;
  }
  return std::cin;
}

std::ostream& Command::out() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->out_ != nullptr) return *c->out_;
  }
  return std::cout;
}

std::ostream& Command::err() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->err_ != nullptr) return *c->err_;
  }
  return std::cerr;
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
    if (c->flagError_) return c->flagError_(*this, message);
  }
  return Error::plain(message);
}

Command* Command::helpCommand() {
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
  for (const auto& child : children_) {
    if (child->name() == word) return child.get();
  }
  if (word == "help") return helpCommand();
  return nullptr;
}

Command* Command::find(std::vector<std::string>& argv) {
  Command* cmd = this;
  while (true) {
    std::optional<size_t> word = firstWord(FlagScope(cmd->flagSets()), argv);
    if (!word) return cmd;
    Command* next = cmd->findChild(argv[*word]);
    if (next == nullptr) return cmd;
    argv.erase(argv.begin() + static_cast<std::ptrdiff_t>(*word));
    cmd = next;
  }
}

void Command::addHelpFlag() {
  FlagScope scope(flagSets());
  if (scope.lookup("help") != nullptr) return;
  char shorthand = scope.lookupShorthand('h') == nullptr ? 'h' : 0;
  flags_.boolVar(&helpFlag_, "help", shorthand, false, "help for " + name());
}

Status Command::executeHere(const std::vector<std::string>& argv) {
  addHelpFlag();
  auto positional = parseFlags(FlagScope(flagSets()), argv);
  if (!positional) return fail(flagError(positional.error().text()));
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
  ctx_ = &ctx;
  std::vector<std::string> rest = argv;
  Command* cmd = find(rest);
  return cmd->executeHere(rest);
}

}  // namespace quarn::cmdline
