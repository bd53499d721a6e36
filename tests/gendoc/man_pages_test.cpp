// The manual pages that the build wrote, checked against the real command
// tree walked through the parser's own interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/env.h"
#include "cmdline/command.h"
#include "sys/files.h"

namespace quarn::gendoc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kManDir = std::string(QUARN_DOC_DIR) + "/man1";

// Escapes hyphens only. Names, versions or short texts holding a backslash or a character beyond
// ASCII would need more here to match what the pages contain.
std::string roffName(std::string_view name) {
  std::string out;
  for (char c : name)
    out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// Turns the path quarn apps create into quarn-apps-create, the file name without its section
// suffix.
std::string pageName(const cmdline::Command& cmd) {
  std::string name = cmd.commandPath();
  std::ranges::replace(name, ' ', '-');
  return name;
}

// Parents come before their children, and the root is included.
void collect(cmdline::Command& cmd, std::vector<cmdline::Command*>& out) {
  out.push_back(&cmd);
  for (const auto& child : cmd.commands())
    collect(*child, out);
}

// Own flags, own persistent flags and those of every ancestor.
std::vector<const cmdline::Flag*> flagsOf(cmdline::Command& cmd) {
  // Nothing is dropped when two levels share a flag name, so the page would have to show the form
  // of each.
  std::vector<const cmdline::Flag*> flags;
  for (const auto* f : cmd.flags().sorted())
    flags.push_back(f);
  for (cmdline::Command* c = &cmd; c != nullptr; c = c->parent()) {
    for (const auto* f : c->persistentFlags().sorted())
      flags.push_back(f);
  }
  return flags;
}

// Builds the real command tree afresh for each test and lists its commands, so a new command is
// covered without any change here.
class ManPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = cli::NewRoot(env);
    collect(*root, commands);
  }

  std::string page(const cmdline::Command& cmd) {
    auto text = sys::readFile(kManDir + "/" + pageName(cmd) + ".1");
    // An ASSERT cannot be used in a function that returns a value. A missing page is therefore
    // recorded as a failure and read as empty text.
    EXPECT_TRUE(text.has_value()) << pageName(cmd);
    return text.value_or("");
  }

  // Members are destroyed in reverse order, so env outlives the tree made from it. The pointers in
  // commands are borrowed from root and own nothing.
  cli::Env env;
  std::unique_ptr<cmdline::Command> root;
  std::vector<cmdline::Command*> commands;
};

TEST_F(ManPagesTest, EveryCommandHasAPageAndNothingElseHasOne) {
  std::set<std::string> expected;
  for (const auto* cmd : commands)
    expected.insert(pageName(*cmd) + ".1");
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(kManDir))
    written.insert(entry.path().filename().string());
  // Comparing whole sets catches both a command without a page and a page left behind by a command
  // that is gone.
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(expected.contains("quarn-apps-create.1"));
}

TEST_F(ManPagesTest, EveryPageNamesEveryFlagOfItsCommand) {
  for (auto* cmd : commands) {
    std::string text = page(*cmd);
    // Asked of every page with its short form, so no command may use -h for something else.
    EXPECT_THAT(text, HasSubstr("\\fB\\-h\\fR, \\fB\\-\\-help\\fR")) << pageName(*cmd);
    for (const auto* f : flagsOf(*cmd)) {
      std::string longForm = "\\fB\\-\\-" + roffName(f->name()) + "\\fR";
      if (f->shorthand() != 0) {
        longForm = "\\fB\\-" + std::string(1, f->shorthand()) + "\\fR, " + longForm;
      }
      // The leading .TP ties the match to an entry of the option list; a mention in running text
      // does not count.
      EXPECT_THAT(text, HasSubstr(".TP\n" + longForm)) << pageName(*cmd) << " --" << f->name();
    }
  }
}

TEST_F(ManPagesTest, PagesNameTheCommandAndItsVersion) {
  for (auto* cmd : commands) {
    std::string text = page(*cmd);
    std::string name = roffName(pageName(*cmd));
    EXPECT_THAT(text, HasSubstr("\" 1 \"\" \"quarn " + roffName(QUARN_PROJECT_VERSION) + "\""));
    EXPECT_THAT(text, HasSubstr(".SH NAME\n" + name + " \\- " + roffName(cmd->shortHelp) + "\n"));
    for (std::string_view section :
         {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES"}) {
      EXPECT_THAT(text, HasSubstr("\n.SH " + std::string(section) + "\n")) << name;
    }
    // The root has no parent to refer to.
    if (cmd->parent() != nullptr) {
      EXPECT_THAT(text, HasSubstr(".SH SEE ALSO\n")) << name;
      EXPECT_THAT(text, HasSubstr(".BR " + roffName(pageName(*cmd->parent())) + " (1)")) << name;
    }
  }
}

TEST_F(ManPagesTest, PagesTellTheTokenKindOfTheirCommand) {
  const std::map<std::string, std::string> sentences = {
      {"none", "This command needs no API token."},
      {"org", "This command needs an organisation token."},
      {"operator", "This command needs an operator token."},
  };
  // Collects the kinds met on the way, so that the test fails if one of the three no longer occurs
  // and its sentence would go unchecked.
  std::set<std::string> kindsSeen;
  for (auto* cmd : commands) {
    std::string text = page(*cmd);
    auto kind = cmd->annotations.find("quarn.token");
    if (kind == cmd->annotations.end()) {
      // A command without the annotation must not have the section at all, which differs from the
      // kind none.
      EXPECT_THAT(text, Not(HasSubstr(".SH API TOKEN"))) << pageName(*cmd);
      continue;
    }
    kindsSeen.insert(kind->second);
    // An unknown kind stops the test here, before at() would throw. A new kind needs an entry in
    // the table and in the set at the end.
    ASSERT_TRUE(sentences.contains(kind->second)) << kind->second;
    EXPECT_THAT(text, HasSubstr(".SH API TOKEN\n" + sentences.at(kind->second) + "\n"))
        << pageName(*cmd);
  }
  EXPECT_EQ(kindsSeen, (std::set<std::string>{"none", "org", "operator"}));
}

}  // namespace
}  // namespace quarn::gendoc
