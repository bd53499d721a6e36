/*
 * Drives a small command tree with whole argument lists and compares what ran, what was printed
 * and which error came back. Most tests are tables: each row is run on a newly built Tree, whose
 * recorder stores the path and arguments of the command that ran and whose flags write into the
 * Tree's own variables. A null ranCommand or an empty output therefore shows that a step did not
 * happen. Other tests first change one part of the tree, such as a run function, the flag error
 * hook or an extra flag, and then execute. The validators at the end are called directly, without
 * any parsing.
 */
#include "cmdline/command.h"

#include <gtest/gtest.h>

#include "cmdline/tree_fixture.h"

namespace quarn::cmdline {
namespace {

using Args = std::vector<std::string>;
using testing::Tree;

// Billing is declared as "billing [--org <slug>]", but its name is the first word alone, so the
// placeholder must not show up in the path of usage below it.
TEST(CommandPath, JoinsFirstWordsFromTheRoot) {
  Tree t;
  EXPECT_EQ(t.billing->name(), "billing");
  EXPECT_EQ(t.usage->commandPath(), "tool billing usage");
  EXPECT_EQ(t.root->commandPath(), "tool");
  EXPECT_EQ(t.usage->parent(), t.billing);
}

// One accepted command line: path and args are what the recorder saw, while org and verbose are
// the variables the flags write to.
struct DispatchCase {
  Args argv;
  std::string path;
  Args args;
  std::string org;
  bool verbose;
};

// Finding the subcommand depends on knowing which flags take a value. In "billing --org acme
// usage" the word acme belongs to --org and usage is the subcommand, while in "-v logs" the flag
// is a bool, so logs stays a command name.
TEST(Execute, FindsTheSubcommandAmongFlags) {
  const std::vector<DispatchCase> cases = {
      {{"logs"}, "tool logs", {}, "", false},
      {{"-v", "logs"}, "tool logs", {}, "", true},
      {{"logs", "--verbose"}, "tool logs", {}, "", true},
      {{"billing"}, "tool billing", {}, "", false},
      {{"billing", "--org", "acme", "usage"}, "tool billing usage", {}, "acme", false},
      {{"billing", "--org=acme", "usage", "may"}, "tool billing usage", {"may"}, "acme", false},
      {{"billing", "usage", "--org", "acme", "-v"}, "tool billing usage", {}, "acme", true},
      {{"-v", "billing", "--org", "x", "usage", "may"}, "tool billing usage", {"may"}, "x", true},
      {{"billing", "usage", "--", "-x"}, "tool billing usage", {"-x"}, "", false},
      // The flag takes the word as its value, so no subcommand is named.
      {{"billing", "--org", "usage"}, "tool billing", {}, "usage", false},
  };
  for (const auto& c : cases) {
    // A new tree for each row, because the flag variables and the recorded run live in it: an org
    // of "acme" from one row would otherwise still be there in the next.
    Tree t;
    auto s = t.execute(c.argv);
    std::string shown = ::testing::PrintToString(c.argv);
    ASSERT_TRUE(s.has_value()) << shown << ": " << s.error().text();
    EXPECT_EQ(t.ranPath, c.path) << shown;
    EXPECT_EQ(t.ranArgs, c.args) << shown;
    EXPECT_EQ(t.org, c.org) << shown;
    EXPECT_EQ(t.verbose, c.verbose) << shown;
    // The recorder prints nothing, so text here could only come from the parser, for instance help
    // printed by mistake.
    EXPECT_EQ(t.out.str(), "") << shown;
  }
}

// One rejected command line. The kind matters as much as the text, since the same wording can come
// with either kind.
struct FailureCase {
  Args argv;
  std::string message;
  ErrorKind kind;
};

// With no flag error hook set, flag errors are Plain, and so are argument-count errors. "logs
// extra" and "nope" both read "unknown command", but the first comes from the NoArgs validator of
// logs and is Plain, while the second is a name the root cannot resolve and is Usage. In "billing
// -- usage" the dashes make usage a plain argument, so it is not looked up as a subcommand and
// NoArgs refuses it.
TEST(Execute, FailsWithoutRunningOrPrinting) {
  const std::vector<FailureCase> cases = {
      {{"logs", "--nope"}, "unknown flag: --nope", ErrorKind::Plain},
      {{"logs", "-x"}, "unknown shorthand flag: 'x' in -x", ErrorKind::Plain},
      {{"logs", "-1"}, "unknown shorthand flag: '1' in -1", ErrorKind::Plain},
      {{"logs", "--lines", "many"},
       R"(invalid argument "many" for "--lines" flag: "many" is not a whole number)",
       ErrorKind::Plain},
      {{"logs", "--app"}, "flag needs an argument: --app", ErrorKind::Plain},
      {{"logs", "extra"}, R"(unknown command "extra" for "tool logs")", ErrorKind::Plain},
      {{"billing", "--", "usage"},
       R"(unknown command "usage" for "tool billing")",
       ErrorKind::Plain},
      {{"billing", "usage", "a", "b"}, "accepts at most 1 arg(s), received 2", ErrorKind::Plain},
      // --org belongs to billing, so at the root it is unknown.
      {{"--org", "x", "billing"}, "unknown flag: --org", ErrorKind::Plain},
      // The root holds subcommands only.
      {{"nope"}, R"(unknown command "nope" for "tool")", ErrorKind::Usage},
      {{"completion"}, R"(unknown command "completion" for "tool")", ErrorKind::Usage},
      {{"-v", "nope", "logs"}, R"(unknown command "nope" for "tool")", ErrorKind::Usage},
      {{"--version"}, "unknown flag: --version", ErrorKind::Plain},
      // A flag error wins over a help request that follows it.
      {{"logs", "--nope", "--help"}, "unknown flag: --nope", ErrorKind::Plain},
      {{"help", "nope"}, R"(unknown help topic "nope")", ErrorKind::Usage},
      {{"help", "billing", "nope"}, R"(unknown help topic "billing nope")", ErrorKind::Usage},
  };
  for (const auto& c : cases) {
    Tree t;
    auto s = t.execute(c.argv);
    std::string shown = ::testing::PrintToString(c.argv);
    // Must stop the test on an unexpected success, because error() may be read only when there is
    // no value.
    ASSERT_FALSE(s.has_value()) << shown;
    EXPECT_EQ(s.error().text(), c.message) << shown;
    EXPECT_EQ(s.error().kind(), c.kind) << shown;
    EXPECT_EQ(t.ranCommand, nullptr) << shown;
    EXPECT_EQ(t.out.str(), "") << shown;
    // The error is only returned: execute leaves printing it to its caller.
    EXPECT_EQ(t.err.str(), "") << shown;
  }
}

// The error carries the path of the command whose usage fits it. For "help nope" that is the help
// command, which the fixture never adds itself, and not the root.
TEST(Execute, ParserOwnUsageErrorsNameTheRejectingCommand) {
  Tree t;
  auto s = t.execute({"help", "nope"});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().usagePath(), "tool help");
  Tree u;
  s = u.execute({"nope"});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().usagePath(), "tool");
}

// A hook set on the root also serves commands further down. It receives the command whose flags
// were being parsed, and the error it returns replaces the plain one.
TEST(Execute, FlagErrorsGoThroughTheRootHook) {
  Tree t;
  std::string hookPath;
  t.root->setFlagErrorFunc([&](Command& c, const std::string& message) {
    hookPath = c.commandPath();
    return Error::usage(c.commandPath(), message);
  });
  // --org is declared on billing yet parsed at usage, so the hook must be given usage; as the last
  // word, the flag has no value left to take.
  auto s = t.execute({"billing", "usage", "--org"});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(hookPath, "tool billing usage");
  EXPECT_TRUE(s.error().isUsage());
  EXPECT_EQ(s.error().usagePath(), "tool billing usage");
  EXPECT_EQ(s.error().text(), "flag needs an argument: --org");

  // Argument-count failures are not flag errors.
  hookPath.clear();
  s = t.execute({"logs", "extra"});
  ASSERT_FALSE(s.has_value());
  // The hook stores a path whenever it runs, so the string cleared above stays empty only if it
  // was not called.
  EXPECT_EQ(hookPath, "");
  EXPECT_FALSE(s.error().isUsage());
}

TEST(Execute, RunErrorsComeBackUnchanged) {
  Tree t;
  // Replaces the recorder, so the only source of an error is the run function; execute must hand
  // it back without rewording it or changing its kind.
  t.logs->run = [](Command&, const Args&) -> Status { return fail(Error::api(404, "gone")); };
  auto s = t.execute({"logs"});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), Error::api(404, "gone"));
}

// Streams are set on the root alone, so usage, two levels down, has to find them through its
// ancestors.
TEST(Execute, HandsContextAndStreamsToTheCommand) {
  Tree t;
  const sys::Context* seenCtx = nullptr;
  t.usage->run = [&](Command& c, const Args&) -> Status {
    seenCtx = &c.context();
    c.out() << "to out";
    c.err() << "to err";
    c.out() << " read " << c.in().readAll(c.context()).value_or("?");
    return {};
  };
  // Assigns into the existing object, whose address the root was given when the tree was built, so
  // the command reads the new text.
  t.in = sys::StringInput("typed");
  ASSERT_TRUE(t.execute({"billing", "usage"}).has_value());
  // Comparing addresses shows that the command got the caller's own context and not a copy.
  EXPECT_EQ(seenCtx, &t.ctx);
  EXPECT_EQ(t.out.str(), "to out read typed");
  EXPECT_EQ(t.err.str(), "to err");
}

// A persistent flag is shared by the command that declares it and those below it, so --org given
// before usage counts as changed on both. The false cases differ: usage knows verbose but it was
// not given, whereas app belongs to logs and org is unknown at the root.
TEST(Execute, RecordsWhichFlagsWereGiven) {
  Tree t;
  ASSERT_TRUE(t.execute({"billing", "--org", "x", "usage"}).has_value());
  EXPECT_TRUE(t.usage->flagChanged("org"));
  EXPECT_TRUE(t.billing->flagChanged("org"));
  EXPECT_FALSE(t.usage->flagChanged("verbose"));
  EXPECT_FALSE(t.usage->flagChanged("app"));
  EXPECT_FALSE(t.logs->flagChanged("app"));
  EXPECT_FALSE(t.root->flagChanged("org"));
}

// The expected text is a function because it is asked of the very tree that ran the row, which
// does not exist yet when the table is built.
struct HelpCase {
  Args argv;
  std::function<std::string(const Tree&)> expected;
};

// Help counts as success and goes to out. It wins over the argument check, as in "logs --help
// extra"; it applies to a subcommand named after it, as in "-h logs"; and it works inside a
// shorthand group, as in "-vh". The empty command line prints help because the root has no run
// function.
TEST(Execute, PrintsHelpInsteadOfRunning) {
  auto rootHelp = [](const Tree& t) { return t.root->help(); };
  auto logsHelp = [](const Tree& t) { return t.logs->help(); };
  auto billingHelp = [](const Tree& t) { return t.billing->help(); };
  auto usageHelp = [](const Tree& t) { return t.usage->help(); };
  const std::vector<HelpCase> cases = {
      {{}, rootHelp},
      {{"-h"}, rootHelp},
      {{"--help"}, rootHelp},
      {{"-v", "--help"}, rootHelp},
      {{"help"}, rootHelp},
      {{"logs", "-h"}, logsHelp},
      {{"logs", "--help", "extra"}, logsHelp},
      {{"-h", "logs"}, logsHelp},
      {{"help", "logs"}, logsHelp},
      {{"billing", "--help"}, billingHelp},
      {{"billing", "usage", "--help"}, usageHelp},
      {{"billing", "--org", "x", "usage", "-vh"}, usageHelp},
      {{"help", "billing", "usage"}, usageHelp},
  };
  for (const auto& c : cases) {
    Tree t;
    auto s = t.execute(c.argv);
    std::string shown = ::testing::PrintToString(c.argv);
    ASSERT_TRUE(s.has_value()) << shown << ": " << s.error().text();
    EXPECT_EQ(t.ranCommand, nullptr) << shown;
    EXPECT_EQ(t.out.str(), c.expected(t)) << shown;
    EXPECT_EQ(t.err.str(), "") << shown;
  }
}

// The flag's value decides, not its mere presence.
TEST(Execute, HelpFlagSetToFalseRuns) {
  Tree t;
  ASSERT_TRUE(t.execute({"logs", "--help=false"}).has_value());
  EXPECT_EQ(t.ranPath, "tool logs");
  EXPECT_EQ(t.out.str(), "");
}

// Without a run function, billing prints its help, but its NoArgs validator still comes first, so
// a stray word is an error and not a reason to show help.
TEST(Execute, GroupWithoutRunAndWithValidatorChecksArgumentsFirst) {
  Tree t;
  t.billing->run = nullptr;
  auto s = t.execute({"billing", "extra"});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().text(), R"(unknown command "extra" for "tool billing")");
  ASSERT_TRUE(t.execute({"billing"}).has_value());
  EXPECT_EQ(t.out.str(), t.billing->help());
}

// A command that claims the letter h for itself keeps it, and help remains reachable by its long
// name. Here example must be taken as the value of --host, or NoArgs would refuse it as an
// argument.
TEST(Execute, KeepsHelpOnAnotherShorthandH) {
  Tree t;
  std::string host;
  t.logs->flags().stringVar(&host, "host", 'h', "", "Host");
  ASSERT_TRUE(t.execute({"logs", "-h", "example"}).has_value());
  EXPECT_EQ(host, "example");
  EXPECT_EQ(t.ranPath, "tool logs");
  Tree u;
  u.logs->flags().stringVar(&host, "host", 'h', "", "Host");
  ASSERT_TRUE(u.execute({"logs", "--help"}).has_value());
  EXPECT_EQ(u.ranCommand, nullptr);
  // The help line has blanks where the shorthand would stand.
  EXPECT_NE(u.out.str().find("\n      --help          help for logs\n"), std::string::npos)
      << u.out.str();
}

struct ValidatorCase {
  PositionalArgs validator;
  Args args;
  std::string message;  // empty: accepted
};

// The command passed in only supplies the path for messages. NoArgs names just the first argument,
// so {"a b", "c"} reports "a b"; the counting validators report how many arrived.
TEST(Validators, CheckTheArgumentCount) {
  Tree t;
  const std::vector<ValidatorCase> cases = {
      {NoArgs(), {}, ""},
      {NoArgs(), {"a b", "c"}, R"(unknown command "a b" for "tool billing usage")"},
      {ExactArgs(1), {"a"}, ""},
      {ExactArgs(1), {}, "accepts 1 arg(s), received 0"},
      {ExactArgs(1), {"a", "b"}, "accepts 1 arg(s), received 2"},
      {MaximumNArgs(1), {}, ""},
      {MaximumNArgs(1), {"a"}, ""},
      {MaximumNArgs(1), {"a", "b", "c"}, "accepts at most 1 arg(s), received 3"},
      {MinimumNArgs(2), {"a", "b", "c"}, ""},
      {MinimumNArgs(2), {"a"}, "requires at least 2 arg(s), only received 1"},
  };
  for (const auto& c : cases) {
    Status s = c.validator(*t.usage, c.args);
    std::string shown = ::testing::PrintToString(c.args);
    if (c.message.empty()) {
      EXPECT_TRUE(s.has_value()) << shown;
    } else {
      ASSERT_FALSE(s.has_value()) << shown;
      EXPECT_EQ(s.error().text(), c.message);
    }
  }
}

}  // namespace
}  // namespace quarn::cmdline
