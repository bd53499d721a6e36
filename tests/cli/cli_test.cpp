/*
 * Checks the command line as a whole: exit status and streams of complete calls, the help texts,
 * the helpers that turn mistakes in arguments into usage errors, and the token annotations on the
 * command tree. Whole calls go through the fixture, which parses, dispatches and prints as a real
 * run would; the helper tests build small trees by hand and call one function directly. Success
 * and help give status 0, ordinary errors 1 and usage errors 2, the last with a second line that
 * names the command whose help to read.
 */
#include "cli/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "cli/cli_fixture.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

using quarn::testing::CliFixture;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// `err` is compared in full in every case. `out` may be a prefix, so that long help texts need not
// be repeated here.
struct CallCase {
  std::vector<std::string> args;
  int status;
  std::string out;  // exact, or a prefix when outPrefix
  bool outPrefix;
  std::string err;
};

// The hint names the deepest command that was reached: `auth bogus` points to 'quarn auth --help',
// but `auth login --nope` to 'quarn auth login --help'. A command that only groups others, such as
// `auth`, prints its help with status 0 when called alone, and so does quarn without arguments.
TEST(RunTest, StatusAndStreamsOfEachCall) {
  const std::vector<CallCase> cases = {
      {{},
       0,
       "Deploy and run apps on Quarn\n\nUsage:\n  quarn [flags]\n  quarn [command]\n",
       true,
       ""},
      {{"help"}, 0, "Deploy and run apps on Quarn\n\nUsage:\n", true, ""},
      {{"version"}, 0, "quarn " QUARN_PROJECT_VERSION "\n", false, ""},
      {{"nope"},
       2,
       "",
       false,
       "Error: unknown command \"nope\" for \"quarn\"\nRun 'quarn --help' for usage.\n"},
      {{"completion"},
       2,
       "",
       false,
       "Error: unknown command \"completion\" for \"quarn\"\n"
       "Run 'quarn --help' for usage.\n"},
      {{"version", "extra"},
       2,
       "",
       false,
       "Error: unknown command \"extra\" for \"quarn version\"\n"
       "Run 'quarn version --help' for usage.\n"},
      {{"--version"},
       2,
       "",
       false,
       "Error: unknown flag: --version\nRun 'quarn --help' for usage.\n"},
      {{"auth"},
       0,
       "Log in and out\n\nUsage:\n  quarn auth [flags]\n  quarn auth [command]\n",
       true,
       ""},
      {{"auth", "bogus"},
       2,
       "",
       false,
       "Error: unknown command \"bogus\" for \"quarn auth\"\n"
       "Run 'quarn auth --help' for usage.\n"},
      {{"auth", "login", "--nope"},
       2,
       "",
       false,
       "Error: unknown flag: --nope\nRun 'quarn auth login --help' for usage.\n"},
      {{"auth", "login", "-x"},
       2,
       "",
       false,
       "Error: unknown shorthand flag: 'x' in -x\n"
       "Run 'quarn auth login --help' for usage.\n"},
      {{"auth", "login", "--api"},
       2,
       "",
       false,
       "Error: flag needs an argument: --api\nRun 'quarn auth login --help' for usage.\n"},
      {{"auth", "whoami", "me"},
       2,
       "",
       false,
       "Error: unknown command \"me\" for \"quarn auth whoami\"\n"
       "Run 'quarn auth whoami --help' for usage.\n"},
      // An ordinary error: one line, no hint, status 1.
      {{"auth", "whoami"},
       1,
       "",
       false,
       "Error: no API URL is set. Run 'quarn auth login --api <url>' or set "
       "QUARN_API_URL\n"},
  };
  for (const CallCase& c : cases) {
    const std::string call = join(c.args, " ");
    // A fresh fixture has no variables and no settings file. The whoami case depends on that: it
    // expects the error about a missing API URL.
    CliFixture fx;
    auto r = fx.run(c.args);
    EXPECT_EQ(r.status, c.status) << call;
    if (c.outPrefix) {
      EXPECT_THAT(r.out, StartsWith(c.out)) << call;
    } else {
      EXPECT_EQ(r.out, c.out) << call;
    }
    EXPECT_EQ(r.err, c.err) << call;
  }
}

// The line breaks inside the expected pieces pin each one to the start of a line, so a name that
// merely occurs in some other text does not count.
TEST(HelpTest, RootListsCommandsAndHelp) {
  CliFixture fx;
  auto r = fx.run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("\nAvailable Commands:\n"));
  EXPECT_THAT(r.out, HasSubstr("\n  auth        Log in and out\n"));
  EXPECT_THAT(r.out, HasSubstr("\n  help        Help about any command\n"));
  EXPECT_THAT(r.out, HasSubstr("\n  version     Print the quarn version\n"));
  EXPECT_THAT(r.out, HasSubstr("\nFlags:\n  -h, --help   help for quarn\n"));
  EXPECT_EQ(r.err, "");
}

// Compared in full, since the help is where users learn that the token is piped in and not passed
// as an argument.
TEST(HelpTest, LoginHelpSaysTheInputIsNotShown) {
  CliFixture fx;
  auto r = fx.run({"auth", "login", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Reads a token from standard input, checks it against the API and saves it.\n"
            "\n"
            "  echo $QUARN_TOKEN | quarn auth login --api https://api.quarn.example.com\n"
            "\n"
            "When standard input is a terminal, quarn asks for the token. The input is\n"
            "not shown.\n"
            "\n"
            "Usage:\n"
            "  quarn auth login --api <url> [flags]\n"
            "\n"
            "Flags:\n"
            "      --api string   API URL of the Quarn installation\n"
            "  -h, --help         help for login\n");
}

// The path for the hint is built from the command's place in the tree, `quarn` and then `apps`; it
// is kept apart from the message text. The quotation marks around web come from quote.
TEST(UsageHelpersTest, UsagefNamesTheCommandPath) {
  cmdline::Command root("quarn", "root");
  cmdline::Command& apps = root.addCommand(std::make_unique<cmdline::Command>("apps", "apps"));
  Error err = usagef(apps, "no {} named {}", "app", quote("web"));
  EXPECT_TRUE(err.isUsage());
  EXPECT_EQ(err.usagePath(), "quarn apps");
  EXPECT_EQ(err.text(), "no app named \"web\"");
}

TEST(UsageHelpersTest, ArgsTurnsValidatorFailuresIntoUsageErrors) {
  cmdline::Command root("quarn", "root");
  // Only the first word is the command's name, so the path below is "quarn get", without the <x>.
  cmdline::Command& cmd = root.addCommand(std::make_unique<cmdline::Command>("get <x>", "get"));
  struct Case {
    cmdline::PositionalArgs validator;
    std::vector<std::string> given;
    std::string error;  // empty: accepted
  };
  std::vector<Case> cases = {
      {cmdline::ExactArgs(1), {"a"}, ""},
      {cmdline::ExactArgs(1), {}, "accepts 1 arg(s), received 0"},
      {cmdline::ExactArgs(1), {"a", "b"}, "accepts 1 arg(s), received 2"},
      {cmdline::MaximumNArgs(1), {}, ""},
      {cmdline::MaximumNArgs(1), {"a", "b"}, "accepts at most 1 arg(s), received 2"},
      {cmdline::NoArgs(), {}, ""},
      {cmdline::NoArgs(), {"a"}, "unknown command \"a\" for \"quarn get\""},
  };
  for (const Case& c : cases) {
    // args wraps a validator and returns another of the same shape. Success passes through; a
    // failure keeps its text and gains the usage mark and the path of the command it was called
    // with.
    Status st = args(c.validator)(cmd, c.given);
    if (c.error.empty()) {
      EXPECT_TRUE(st.has_value()) << st.error().text();
      continue;
    }
    // An accepted call has no error to look at, so the test must stop here before the lines below
    // read one.
    ASSERT_FALSE(st.has_value()) << c.error;
    EXPECT_TRUE(st.error().isUsage());
    EXPECT_EQ(st.error().usagePath(), "quarn get");
    EXPECT_EQ(st.error().text(), c.error);
  }
}

// The tree mixes commands that the table knows with ones it does not. Parent and child are marked
// separately: `billing` and its `usage` both get org, while `servers` stays unmarked above a
// marked `list`.
TEST(AnnotateTokensTest, MarksOnlyCommandsOfTheTable) {
  cmdline::Command root("quarn", "root");
  root.addCommand(std::make_unique<cmdline::Command>("version", "v"));
  auto& auth = root.addCommand(std::make_unique<cmdline::Command>("auth", "a"));
  auto& logout = auth.addCommand(std::make_unique<cmdline::Command>("logout", "o"));
  // The usage text after the name must not get in the way of the lookup: `login` stays unmarked
  // although its siblings are checked by name, and `billing` below is found in spite of its [--org
  // <slug>].
  auto& login = auth.addCommand(std::make_unique<cmdline::Command>("login --api <url>", "i"));
  auto& billing =
      root.addCommand(std::make_unique<cmdline::Command>("billing [--org <slug>]", "b"));
  auto& usage = billing.addCommand(std::make_unique<cmdline::Command>("usage", "u"));
  auto& servers = root.addCommand(std::make_unique<cmdline::Command>("servers", "s"));
  auto& list = servers.addCommand(std::make_unique<cmdline::Command>("list", "l"));

  // Called once the tree is complete, because it can only mark commands that have already been
  // added.
  annotateTokens(root);

  // The first child is `version`, as commands are listed here in the order they were added.
  EXPECT_EQ(root.commands()[0]->annotations.at("quarn.token"), "none");
  EXPECT_EQ(logout.annotations.at("quarn.token"), "none");
  EXPECT_EQ(billing.annotations.at("quarn.token"), "org");
  EXPECT_EQ(usage.annotations.at("quarn.token"), "org");
  EXPECT_EQ(list.annotations.at("quarn.token"), "operator");
  // Looked up with contains, since a missing mark must be absent and not merely empty.
  EXPECT_FALSE(root.annotations.contains("quarn.token"));
  EXPECT_FALSE(auth.annotations.contains("quarn.token"));
  EXPECT_FALSE(login.annotations.contains("quarn.token"));
  EXPECT_FALSE(servers.annotations.contains("quarn.token"));
}

// The test above calls annotateTokens itself; this one proves that NewRoot leaves its own commands
// marked without a further call.
TEST(AnnotateTokensTest, NewRootAnnotatesItsTree) {
  CliFixture fx;
  sys::StringInput in;
  sys::StringOutput out, err;
  Env env = fx.env(in, out, err);
  auto root = NewRoot(env);
  // These point into the tree that `root` owns and are valid only as long as it lives.
  const cmdline::Command* version = nullptr;
  const cmdline::Command* auth = nullptr;
  for (const auto& c : root->commands()) {
    if (c->name() == "version") version = c.get();
    if (c->name() == "auth") auth = c.get();
  }
  ASSERT_NE(version, nullptr);
  ASSERT_NE(auth, nullptr);
  EXPECT_EQ(version->annotations.at("quarn.token"), "none");
  // The comparison works both ways: `logout` must be marked, and every other command under `auth`
  // must not be.
  for (const auto& c : auth->commands()) {
    EXPECT_EQ(c->annotations.contains("quarn.token"), c->name() == "logout") << c->name();
  }
}

// The root declares each top-level command by name and short help, so that
// its help needs none of them made; making them all must change nothing.
TEST(NewRootTest, DeclaresEachCommandAsItIsMade) {
  CliFixture fx;
  sys::StringInput in;
  sys::StringOutput out, err;
  // The streams and the Env are declared before `root`, so they are destroyed after it and outlive
  // whatever the commands keep of them.
  Env env = fx.env(in, out, err);
  auto root = NewRoot(env);
  // Taken before the call to commands(), which makes them all. Taken afterwards, both texts would
  // describe finished commands and the comparison would prove nothing.
  const std::string before = root->help();
  // Only the effect of the call matters, so its result is dropped; an exception while a command is
  // being made fails the test here.
  ASSERT_NO_THROW((void)root->commands());
  EXPECT_EQ(root->help(), before);
}

}  // namespace
}  // namespace quarn::cli
