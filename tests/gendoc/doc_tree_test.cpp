/*
 * Builds small command trees in memory and checks the list that describeTree makes of them. Each
 * command becomes one entry, parents before their children, so the tests address entries by
 * position and first check the size or the order of the list. One test follows flags down three
 * levels, where own, inherited and hidden ones must land in the right group; the other covers
 * sorting, the added help command and the token annotation.
 */
#include "doc_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmdline/command.h"

namespace quarn::gendoc {
namespace {

// Writes a flag as name/shorthand, or the bare name when the shorthand is 0, so that one matcher
// checks names, short forms and order together.
std::vector<std::string> flagNames(const std::vector<FlagDoc>& flags) {
  std::vector<std::string> names;
  for (const auto& f : flags)
    names.push_back(f.name + (f.shorthand != 0 ? std::string("/") + f.shorthand : ""));
  return names;
}

TEST(DescribeTreeTest, FlagsAsTheParserSeesThem) {
  cmdline::Command root("tool", "A tool");
  std::string org, host, strategy, ownOrg;
  bool quiet = false;
  root.persistentFlags().stringVar(&org, "org", 'o', "", "Organisation");
  auto& group = root.addCommand(std::make_unique<cmdline::Command>("servers", "Servers"));
  group.persistentFlags().boolVar(&quiet, "quiet", 'q', false, "Less");
  auto& list = group.addCommand(std::make_unique<cmdline::Command>("list", "List"));
  // -h taken for something else: help keeps only its long form.
  list.flags().stringVar(&host, "host", 'h', "", "Host");
  list.flags().stringVar(&strategy, "strategy", 0, "", "Strategy");
  list.flags().lookup("strategy")->setChoices({"a", "b"});
  // A flag of its own hides the inherited one of the same name.
  list.flags().stringVar(&ownOrg, "org", 0, "", "Only this organisation");

  auto tree = describeTree(root);
  // Stops the test here, since the lines below index the list.
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].path, "tool");
  EXPECT_EQ(tree[2].path, "tool servers list");
  EXPECT_EQ(tree[2].useLine, "tool servers list [flags]");
  EXPECT_EQ(tree[2].pageName(), "tool-servers-list");

  // Sorted by name. The plain org is the command's own flag; the root's org/o must appear neither
  // here nor among the inherited ones.
  EXPECT_THAT(flagNames(tree[2].flags),
              ::testing::ElementsAre("help", "host/h", "org", "strategy"));
  EXPECT_THAT(flagNames(tree[2].inherited), ::testing::ElementsAre("quiet/q"));
  // Index 3 is strategy and index 0 is help, by the order checked above.
  EXPECT_EQ(tree[2].flags[3].choices, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(tree[2].flags[3].takesValue());
  EXPECT_FALSE(tree[2].flags[0].takesValue());

  // A persistent flag counts as own on the command that defines it and as inherited below it.
  // Nothing here claims -h, so help keeps its short form.
  EXPECT_THAT(flagNames(tree[1].flags), ::testing::ElementsAre("help/h", "quiet/q"));
  EXPECT_THAT(flagNames(tree[1].inherited), ::testing::ElementsAre("org/o"));
}

TEST(DescribeTreeTest, SubcommandsInNameOrderDepthFirstWithTheRootsHelp) {
  cmdline::Command root("tool", "A tool");
  auto& b = root.addCommand(std::make_unique<cmdline::Command>("b", "B"));
  b.addCommand(std::make_unique<cmdline::Command>("z", "Z"));
  b.annotations["quarn.token"] = "org";
  // Added after b so that only sorting can put it first. The path uses the first word, a, while
  // the use line keeps the argument.
  root.addCommand(std::make_unique<cmdline::Command>("a <x>", "A"));

  auto tree = describeTree(root);
  std::vector<std::string> paths;
  for (const auto& doc : tree)
    paths.push_back(doc.path);
  EXPECT_THAT(paths, ::testing::ElementsAre("tool", "tool a", "tool b", "tool b z"));

  std::vector<std::string> rootWords;
  for (const auto& sub : tree[0].subcommands)
    rootWords.push_back(sub.name + (sub.parserHelp ? "*" : ""));
  // The star marks the help entry that comes from the parser. Only the root gets one: b lists just
  // z.
  EXPECT_THAT(rootWords, ::testing::ElementsAre("a", "b", "help*"));
  EXPECT_EQ(tree[2].subcommands.size(), 1u);
  EXPECT_EQ(tree[2].tokenKind, "org");
  EXPECT_EQ(tree[1].tokenKind, "");
  EXPECT_EQ(tree[1].useLine, "tool a <x> [flags]");
}

}  // namespace
}  // namespace quarn::gendoc
