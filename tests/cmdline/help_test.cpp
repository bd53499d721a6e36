/*
 * Compares complete help texts, spaces included, for leaf commands, groups and the root. The text
 * is built from the command tree: the usage line from the path, the command list from the
 * children, and the flag blocks from the command's own flags and the persistent ones of its
 * parents. Most tests use the shared Tree fixture, and small trees are built by hand where a
 * special shape is needed. Calling help() needs no streams, while the help command writes to the
 * output stream set on the root.
 */
#include <gtest/gtest.h>

#include "cmdline/command.h"
#include "cmdline/tree_fixture.h"

namespace quarn::cmdline {
namespace {

using testing::Tree;

// Flags are sorted by name, with -h added although nobody defines it. Those without a short form
// are indented to keep the long names in line. Descriptions start three spaces after the longest
// entry, here --instance string. Empty strings and false get no default note, while 100 does.
TEST(Help, LeafFlagsInTheUsualLayout) {
  auto root = std::make_unique<Command>("tool", "Run things");
  // addCommand returns a reference to the command now owned by root, and the path "tool logs" in
  // the usage line comes from that link.
  Command& logs = root->addCommand(std::make_unique<Command>("logs", "Print the app's logs"));
  std::string app, config, instance;
  bool follow = false;
  int64_t lines = 0;
  logs.flags().stringVar(&app, "app", 'a', "", "App name. Default: the app in quarn.toml");
  logs.flags().stringVar(&config, "config", 0, "",
                         "Config file to read the app name from. Default: quarn.toml");
  logs.flags().boolVar(&follow, "follow", 'f', false, "Keep the stream open and print new lines");
  logs.flags().stringVar(&instance, "instance", 0, "", "Only this instance");
  logs.flags().intVar(&lines, "lines", 0, 100, "How many recent lines to print first");
  EXPECT_EQ(logs.help(),
            "Print the app's logs\n"
            "\n"
            "Usage:\n"
            "  tool logs [flags]\n"
            "\n"
            "Flags:\n"
            "  -a, --app string        App name. Default: the app in quarn.toml\n"
            "      --config string     Config file to read the app name from. Default: "
            "quarn.toml\n"
            "  -f, --follow            Keep the stream open and print new lines\n"
            "  -h, --help              help for logs\n"
            "      --instance string   Only this instance\n"
            "      --lines int         How many recent lines to print first (default 100)\n");
}

// Commands are listed by name, not in the order the fixture adds them, and the help entry appears
// without being added there. Names are padded to at least 11 characters plus a space. At the root
// its own persistent flag counts as a plain flag, so there is no global block.
TEST(Help, RootListsCommandsAndTheHelpCommand) {
  Tree t;
  EXPECT_EQ(t.root->help(),
            "Run things\n"
            "\n"
            "Usage:\n"
            "  tool [flags]\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  billing     See billing\n"
            "  deploy      Deploy it\n"
            "  help        Help about any command\n"
            "  logs        Print logs\n"
            "\n"
            "Flags:\n"
            "  -h, --help      help for tool\n"
            "  -v, --verbose   Say more\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

// A persistent flag moves between blocks depending on who is asked: --org is under Flags for
// billing, which defines it, and under Global Flags for usage below it. Each block is aligned on
// its own, so the description columns may differ.
TEST(Help, GroupShowsOwnPersistentAndInheritedFlagsApart) {
  Tree t;
  EXPECT_EQ(t.billing->help(),
            "See billing\n"
            "\n"
            "Usage:\n"
            "  tool billing [--org <slug>] [flags]\n"
            "  tool billing [command]\n"
            "\n"
            "Available Commands:\n"
            "  usage       Show usage\n"
            "\n"
            "Flags:\n"
            "  -h, --help         help for billing\n"
            "      --org string   Organisation\n"
            "\n"
            "Global Flags:\n"
            "  -v, --verbose   Say more\n"
            "\n"
            "Use \"tool billing [command] --help\" for more information about a command.\n");
  EXPECT_EQ(t.usage->help(),
            "Show usage\n"
            "\n"
            "Usage:\n"
            "  tool billing usage [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for usage\n"
            "\n"
            "Global Flags:\n"
            "      --org string   Organisation\n"
            "  -v, --verbose      Say more\n");
}

// The long help replaces the short one and loses its trailing blanks. Zero values such as 0
// retries, an empty list or a zero duration show no default. Strings are quoted and escaped, and a
// list item with a comma is quoted, giving [a,"b,c"]. A second line of flag text is indented to
// the description column. The use text already contains [flags], so it is not appended again.
TEST(Help, ShowsNonZeroDefaultsOfEveryType) {
  Tree t;
  EXPECT_EQ(t.deploy->help(),
            "Build and deploy.\n"
            "\n"
            "More text.\n"
            "\n"
            "Usage:\n"
            "  tool deploy [flags] [dir]\n"
            "\n"
            "Flags:\n"
            "      --build-arg stringArray   Build argument (default [X=1])\n"
            "      --dry                     Only show (default true)\n"
            "  -h, --help                    help for deploy\n"
            "      --labels strings          Labels\n"
            "      --name string             Name (default \"we \\\"b\\\"\")\n"
            "      --note string             Two lines\n"
            "                                of text\n"
            "  -n, --replicas int            Replicas (default 2)\n"
            "      --retries int             Retries\n"
            "      --tags strings            Tags (default [a,\"b,c\"])\n"
            "      --timeout duration        Timeout (default 5m0s)\n"
            "  -y, --yes                     Yes\n"
            "      --zero-wait duration      Zero wait\n"
            "\n"
            "Global Flags:\n"
            "  -v, --verbose   Say more\n");
}

// A name longer than 11 characters widens the column for its siblings: a-much-longer-name has 18,
// so each description starts after 19.
TEST(Help, PadsCommandNamesToTheLongestSibling) {
  auto root = std::make_unique<Command>("tool", "");
  Command& group = root->addCommand(std::make_unique<Command>("group", "A group"));
  group.addCommand(std::make_unique<Command>("a", "Short one"));
  group.addCommand(std::make_unique<Command>("a-much-longer-name", "Long one"));
  // With no short help the padding still remains, leaving trailing spaces in the expected text.
  group.addCommand(std::make_unique<Command>("empty", ""));
  EXPECT_EQ(group.help(),
            "A group\n"
            "\n"
            "Usage:\n"
            "  tool group [flags]\n"
            "  tool group [command]\n"
            "\n"
            "Available Commands:\n"
            "  a                  Short one\n"
            "  a-much-longer-name Long one\n"
            "  empty              \n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for group\n"
            "\n"
            "Use \"tool group [command] --help\" for more information about a command.\n");
  // Without any help text the description block is left out.
  EXPECT_EQ(root->help().substr(0, 7), "Usage:\n");
}

// Asking for help on the help command by name or with -h has to give the same text.
TEST(Help, HelpCommandDescribesItself) {
  Tree t;
  ASSERT_TRUE(t.execute({"help", "help"}).has_value());
  EXPECT_EQ(t.out.str(),
            "Help provides help for any command in the application.\n"
            "Simply type tool help [path to command] for full details.\n"
            "\n"
            "Usage:\n"
            "  tool help [command] [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for help\n"
            "\n"
            "Global Flags:\n"
            "  -v, --verbose   Say more\n");
  // A second tree starts with an empty output stream; running both commands on one tree would join
  // the two texts.
  Tree u;
  ASSERT_TRUE(u.execute({"help", "-h"}).has_value());
  EXPECT_EQ(u.out.str(), t.out.str());
}

// Without children there is no help command in the list, no [command] usage line and no closing
// hint.
TEST(Help, RootWithoutSubcommandsHasNoCommandSection) {
  Command root("solo", "Alone");
  EXPECT_EQ(root.help(),
            "Alone\n"
            "\n"
            "Usage:\n"
            "  solo [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for solo\n");
}

}  // namespace
}  // namespace quarn::cmdline
