// Pages of a small tree whose texts hold what roff would otherwise read as
// requests or escapes.
#include "man_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cmdline/command.h"
#include "doc_tree.h"

namespace quarn::gendoc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A root with one child, plus the variables its flags are bound to. The flags cover the forms a
// page must tell apart: with and without a short form, a default or a type.
struct Fixture {
  cmdline::Command root{"tool", "A tool"};
  // Points into root, which owns the command.
  cmdline::Command* run = nullptr;
  std::string region;
  int64_t lines = 0;
  std::string config;
  bool verbose = false;

  Fixture() {
    root.persistentFlags().boolVar(&verbose, "verbose", 'v', false, "Say more");
    run = &root.addCommand(std::make_unique<cmdline::Command>("run <name>", "Run it"));
    // The first paragraph has a line for each kind of text that needs protecting, and the indented
    // block after the blank line is an example.
    run->longHelp =
        "Runs the thing.\n"
        ".starts with a period\n"
        "'starts with an apostrophe\n"
        "a back\\slash, a caf\xC3\xA9 and --dry-run\n"
        "\n"
        "  tool run web\n"
        "    --lines 5\n"
        "After the example.";
    run->flags().stringVar(&region, "region", 'r', "eu-west", "Region to run in");
    run->flags().intVar(&lines, "lines", 0, 100, "How many lines\nto print");
    run->flags().stringVar(&config, "config", 0, "", "Config file");
  }

  // Describes the whole tree anew, because a page also needs its neighbours for cross references.
  // A command that is not found yields an empty string, which would satisfy a Not matcher, so pair
  // such a check with a positive one.
  std::string page(const cmdline::Command& cmd) {
    auto tree = describeTree(root);
    for (const auto& doc : tree) {
      if (doc.path == cmd.commandPath()) return manPage(doc, tree, "1.2.3");
    }
    return "";
  }
};

TEST(ManPageTest, ProtectsLinesThatRoffWouldReadAsRequestsOrEscapes) {
  Fixture f;
  std::string page = f.page(*f.run);
  // In roff a line that begins with a period or an apostrophe is a request; the zero-width \& in
  // front makes it text. A backslash becomes \e, and \- keeps a hyphen as a plain minus that can
  // be copied into a shell.
  EXPECT_THAT(page, HasSubstr("\nRuns the thing.\n"
                              "\\&.starts with a period\n"
                              "\\&'starts with an apostrophe\n"
                              "a back\\eslash, a caf\\[u00E9] and \\-\\-dry\\-run\n"));
}

TEST(ManPageTest, KeepsExamplesUnfilledWithTheirOwnIndentation) {
  Fixture f;
  // The indentation shared by the block is removed and the rest kept: lines indented by 2 and 4
  // spaces come out with 0 and 2. Between .nf and .fi roff leaves line breaks alone.
  EXPECT_THAT(f.page(*f.run), HasSubstr(".PP\n.RS 4\n.nf\ntool run web\n  \\-\\-lines 5\n.fi\n.RE\n"
                                        "After the example.\n"));
}

TEST(ManPageTest, ListsOwnAndInheritedFlagsWithTypesAndDefaults) {
  Fixture f;
  std::string page = f.page(*f.run);
  // Defaults are shown only when they say something: 100 is bare, the string is quoted, and the
  // empty config and the false verbose have none. Boolean flags also carry no type word.
  EXPECT_THAT(page, HasSubstr(".SH OPTIONS\n"
                              ".TP\n\\fB\\-\\-config\\fR \\fIstring\\fR\nConfig file\n"
                              ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nhelp for run\n"
                              ".TP\n\\fB\\-\\-lines\\fR \\fIint\\fR\nHow many lines\nto print "
                              "(default 100)\n"
                              ".TP\n\\fB\\-r\\fR, \\fB\\-\\-region\\fR \\fIstring\\fR\n"
                              "Region to run in (default \"eu\\-west\")\n"
                              ".SH INHERITED OPTIONS\n"
                              ".TP\n\\fB\\-v\\fR, \\fB\\-\\-verbose\\fR\nSay more\n"));
}

TEST(ManPageTest, SynopsisAndCrossReferencesFollowTheTree) {
  Fixture f;
  std::string child = f.page(*f.run);
  EXPECT_THAT(child, HasSubstr(".TH \"TOOL\\-RUN\" 1 \"\" \"quarn 1.2.3\" \"Quarn Manual\"\n"));
  // The closing .SH shows that a command without children has a single synopsis form.
  EXPECT_THAT(child, HasSubstr(".SH SYNOPSIS\n.B \"tool run\"\n<name> [flags]\n.SH"));
  EXPECT_THAT(child, HasSubstr(".SH SEE ALSO\n.BR tool (1)\n"));
  EXPECT_THAT(child, HasSubstr(".I quarn.toml\n"));

  std::string root = f.page(f.root);
  // The root can be run alone or with a subcommand, hence two forms parted by .br.
  EXPECT_THAT(root, HasSubstr(".SH SYNOPSIS\n.B \"tool\"\n[flags]\n.br\n.B \"tool\"\n"
                              "\\fIcommand\\fR [flags]\n"));
  EXPECT_THAT(root, HasSubstr(".SH COMMANDS\n.TP 6n\n.B help\nHelp about any command\n"
                              ".TP\n.B run\nRun it\n"));
  EXPECT_THAT(root, HasSubstr(".SH SEE ALSO\n.BR tool\\-run (1)\n"));
  // The configuration file is named on the page of run but not on that of the root.
  EXPECT_THAT(root, Not(HasSubstr(".I quarn.toml")));
  EXPECT_THAT(root, Not(HasSubstr(".SH INHERITED OPTIONS")));
}

}  // namespace
}  // namespace quarn::gendoc
