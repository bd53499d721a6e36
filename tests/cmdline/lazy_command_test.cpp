/*
 * Checks when commands declared with addLazyCommand are really built: once the command line names
 * them or commands() asks for the whole list, and not for the root's help. LazyTree mixes one
 * ready command with two declared ones and keeps two records, a count per maker and a log written
 * by the made hook. The tests compare these records after each step, so the order of calls within
 * a test matters: a call to commands() builds everything still waiting.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cmdline/command.h"
#include "sys/context.h"
#include "sys/streams.h"

namespace quarn::cmdline {
namespace {

using Args = std::vector<std::string>;

// tool
//   logs   added made
//   apps   declared; made with a subcommand "list"
//   zone   declared
struct LazyTree {
  // The streams stand before root, which holds their addresses, so they are destroyed after it.
  // The closures capture this, so a LazyTree must stay where it was built.
  sys::StringInput in;
  sys::StringOutput out, err;
  sys::Context ctx;
  std::unique_ptr<Command> root = std::make_unique<Command>("tool", "Run things");
  // Maker runs by command name. A name gets its entry on the first run, so an empty map means that
  // no maker ran.
  std::map<std::string, int> made;
  // The path and subcommand count of each command the hook saw.
  std::vector<std::string> hooked;
  std::string ran;

  LazyTree() {
    root->setStreams(&in, &out, &err);
    // The hook reports lazily made commands only: logs, added ready made below, never appears in
    // hooked.
    root->setMadeFunc([this](Command& c) {
      hooked.push_back(c.commandPath() + " " + std::to_string(c.commands().size()));
    });
    root->addCommand(std::make_unique<Command>("logs", "Print logs")).run = recorder();
    declare("apps", "Manage apps", true);
    declare("zone", "Manage zones", false);
  }

  void declare(const std::string& name, const std::string& shortHelp, bool withList) {
    // The strings are captured by value because the maker runs long after declare has returned.
    // The flag list added to the name is harmless, as only the first word has to match the
    // declaration.
    root->addLazyCommand(name, shortHelp, [this, name, shortHelp, withList] {
      ++made[name];
      auto cmd = std::make_unique<Command>(name + " [flags]", shortHelp);
      cmd->run = recorder();
      if (withList)
        cmd->addCommand(std::make_unique<Command>("list", "List them")).run = recorder();
      // The subcommand is already attached here, which is why the hook counts 1 for apps.
      return cmd;
    });
  }

  RunFunc recorder() {
    return [this](Command& c, const Args&) -> Status {
      ran = c.commandPath();
      return {};
    };
  }
};

// Help is sorted by name and includes the parser's own help command, while commands() keeps the
// order of adding, with logs first.
TEST(LazyCommand, HelpListsDeclaredCommandsWithoutMakingThem) {
  LazyTree t;
  const std::string help = t.root->help();
  EXPECT_NE(help.find("\n  apps        Manage apps\n"
                      "  help        Help about any command\n"
                      "  logs        Print logs\n"
                      "  zone        Manage zones\n"),
            std::string::npos)
      << help;
  EXPECT_TRUE(t.made.empty());

  std::vector<std::string> names;
  for (const auto& c : t.root->commands())
    names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"logs", "apps", "zone"}));
  // Building the commands must not change a byte of the root's help.
  EXPECT_EQ(t.root->help(), help);
  (void)t.root->commands();
  // The second call to commands() finds everything built, so each count stays at 1.
  EXPECT_EQ(t.made, (std::map<std::string, int>{{"apps", 1}, {"zone", 1}}));
}

// Asking for the help of zone builds zone, since the text comes from the real command, but runs
// nothing. The root's help and an unknown name build nothing at all.
TEST(LazyCommand, CommandLineMakesOnlyWhatItNames) {
  struct Case {
    Args argv;
    std::map<std::string, int> made;
    std::string ran;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{"logs"}, {}, "tool logs", true},
      {{"apps", "list"}, {{"apps", 1}}, "tool apps list", true},
      {{"zone", "--help"}, {{"zone", 1}}, "", true},
      {{"help", "zone"}, {{"zone", 1}}, "", true},
      {{"--help"}, {}, "", true},
      {{"nope"}, {}, "", false},
  };
  for (const auto& c : cases) {
    LazyTree t;
    Status st = t.root->execute(t.ctx, c.argv);
    std::string shown = ::testing::PrintToString(c.argv);
    EXPECT_EQ(st.has_value(), c.ok) << shown;
    EXPECT_EQ(t.made, c.made) << shown;
    EXPECT_EQ(t.ran, c.ran) << shown;
  }
}

TEST(LazyCommand, HelpOfAMadeCommandIsItsOwn) {
  LazyTree t;
  ASSERT_TRUE(t.root->execute(t.ctx, {"help", "apps"}).has_value());
  // Index 1 is apps, after logs. The "[command]" usage line checked next can only come from the
  // made command, because the declaration knows nothing of list.
  EXPECT_EQ(t.out.str(), t.root->commands()[1]->help());
  EXPECT_NE(t.out.str().find("Usage:\n  tool apps [flags]\n  tool apps [command]\n"),
            std::string::npos)
      << t.out.str();
}

// The hook runs once per made command, with the command in the tree and its
// own subcommands already there.
TEST(LazyCommand, HookSeesEachMadeCommandInPlace) {
  LazyTree t;
  ASSERT_TRUE(t.root->execute(t.ctx, {"apps", "list"}).has_value());
  EXPECT_EQ(t.hooked, (std::vector<std::string>{"tool apps 1"}));
  (void)t.root->commands();
  // Only zone was still waiting, so apps is not reported again.
  EXPECT_EQ(t.hooked, (std::vector<std::string>{"tool apps 1", "tool zone 0"}));
}

// The first case differs in name, the second in short help; either one throws. The declaration
// itself succeeds, and the mismatch shows only when commands() calls the maker.
TEST(LazyCommand, MadeCommandMustMatchItsDeclaration) {
  struct Case {
    const char* use;
    const char* shortHelp;
  };
  for (const Case& c : {Case{"other", "Manage zones"}, Case{"zone", "Manage other things"}}) {
    Command root("tool", "Run things");
    root.addLazyCommand("zone", "Manage zones",
                        [&] { return std::make_unique<Command>(c.use, c.shortHelp); });
    EXPECT_THROW((void)root.commands(), std::logic_error) << c.use << " " << c.shortHelp;
  }
}

}  // namespace
}  // namespace quarn::cmdline
