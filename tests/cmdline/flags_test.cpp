/*
 * Parses argument lists against flag sets and checks the variables written, the positional
 * arguments left over and the exact error texts. A FlagSet binds each flag to a variable and
 * writes the default at once; parseFlags then looks names up through a FlagScope and stores values
 * through those bindings. Because parsing changes the bound variables and the changed marks, the
 * table tests of parseFlags build a fresh Options for each case. The last test covers firstWord,
 * which looks for the first plain word without parsing values.
 */
#include "cmdline/flags.h"

#include <gtest/gtest.h>

#include "cmdline/flag_parser.h"

namespace quarn::cmdline {
namespace {

using appconfig::Duration;
using Args = std::vector<std::string>;

// One flag of every type, with short forms on some.
struct Options {
  bool yes = false;
  bool force = false;
  bool keep = false;
  std::string name;
  int64_t lines = 0;
  Duration wait;
  std::vector<std::string> buildArgs;
  std::vector<std::string> tags;

  // Writes into the members above by address, so an Options object has to stay in place while its
  // set is in use.
  FlagSet set;

  // Most defaults differ from the members' initial values, such as 100 against 0 for lines, so a
  // test can tell that the definition wrote them. A short form of 0 means the flag has none.
  Options() {
    set.boolVar(&yes, "yes", 'y', false, "Skip the question");
    set.boolVar(&force, "force", 'f', false, "Force it");
    set.boolVar(&keep, "keep", 0, true, "Keep it");
    set.stringVar(&name, "name", 'n', "web", "Name");
    set.intVar(&lines, "lines", 'l', 100, "Lines");
    set.durationVar(&wait, "wait", 0, Duration{5 * Duration::kMinute}, "Wait");
    set.stringArrayVar(&buildArgs, "build-arg", 0, {}, "Build argument");
    set.stringSliceVar(&tags, "tags", 't', {"a", "b"}, "Tags");
  }

  // The result holds the positional arguments; flag values land in the members instead.
  Result<Args> parse(const Args& args) { return parseFlags(FlagScope({&set}), args); }
};

// Nothing is parsed here, so the values come from the definitions alone, and a default does not
// count as a change.
TEST(FlagSet, WritesDefaultsAtDefinition) {
  Options o;
  EXPECT_FALSE(o.yes);
  EXPECT_TRUE(o.keep);
  EXPECT_EQ(o.name, "web");
  EXPECT_EQ(o.lines, 100);
  EXPECT_EQ(o.wait.nanos, 5 * Duration::kMinute);
  EXPECT_EQ(o.tags, (Args{"a", "b"}));
  EXPECT_FALSE(o.set.changed("name"));
}

// check gets the Options after a successful parse and looks at the variables, while positional is
// compared by the loop itself.
struct FormCase {
  Args args;
  Args positional;
  std::function<void(const Options&)> check;
};

// In a group of short flags, booleans are taken one by one until a flag that needs a value takes
// the rest of the word, or the next argument if nothing is left. An equals sign directly after the
// short flag is dropped from the value, so -napi and -n=api both give api.
TEST(ParseFlags, AcceptsEveryFlagForm) {
  const std::vector<FormCase> cases = {
      {{"--name=api"}, {}, [](const Options& o) { EXPECT_EQ(o.name, "api"); }},
      {{"--name", "api"}, {}, [](const Options& o) { EXPECT_EQ(o.name, "api"); }},
      {{"-n", "api"}, {}, [](const Options& o) { EXPECT_EQ(o.name, "api"); }},
      {{"-napi"}, {}, [](const Options& o) { EXPECT_EQ(o.name, "api"); }},
      {{"-n=api"}, {}, [](const Options& o) { EXPECT_EQ(o.name, "api"); }},
      {{"--name="}, {}, [](const Options& o) { EXPECT_EQ(o.name, ""); }},
      {{"--name", "a=b"}, {}, [](const Options& o) { EXPECT_EQ(o.name, "a=b"); }},
      // The next argument is a value even when it looks like a flag.
      {{"--name", "--yes"},
       {},
       [](const Options& o) {
         EXPECT_EQ(o.name, "--yes");
         EXPECT_FALSE(o.yes);
       }},
      {{"--lines", "-5"}, {}, [](const Options& o) { EXPECT_EQ(o.lines, -5); }},
      {{"--lines=+7"}, {}, [](const Options& o) { EXPECT_EQ(o.lines, 7); }},
      {{"-l9223372036854775807"},
       {},
       [](const Options& o) { EXPECT_EQ(o.lines, std::numeric_limits<int64_t>::max()); }},
      {{"-l", "-9223372036854775808"},
       {},
       [](const Options& o) { EXPECT_EQ(o.lines, std::numeric_limits<int64_t>::min()); }},
      {{"-yf"},
       {},
       [](const Options& o) {
         EXPECT_TRUE(o.yes);
         EXPECT_TRUE(o.force);
       }},
      {{"-yn", "api"},
       {},
       [](const Options& o) {
         // n is the last letter of the group, so its value comes from the next argument.
         EXPECT_TRUE(o.yes);
         EXPECT_EQ(o.name, "api");
       }},
      {{"-yfnapi"},
       {},
       [](const Options& o) {
         // y and f are set first, then n takes the remaining api as its value.
         EXPECT_TRUE(o.force);
         EXPECT_EQ(o.name, "api");
       }},
      {{"--keep=false"}, {}, [](const Options& o) { EXPECT_FALSE(o.keep); }},
      {{"--keep=0"}, {}, [](const Options& o) { EXPECT_FALSE(o.keep); }},
      {{"--keep=F"}, {}, [](const Options& o) { EXPECT_FALSE(o.keep); }},
      {{"--yes=TRUE"}, {}, [](const Options& o) { EXPECT_TRUE(o.yes); }},
      {{"--yes=t"}, {}, [](const Options& o) { EXPECT_TRUE(o.yes); }},
      {{"-y=1"}, {}, [](const Options& o) { EXPECT_TRUE(o.yes); }},
      // A boolean never takes the next argument as its value.
      {{"--yes", "false"}, {"false"}, [](const Options& o) { EXPECT_TRUE(o.yes); }},
      {{"--wait", "90s"},
       {},
       [](const Options& o) { EXPECT_EQ(o.wait.nanos, 90 * Duration::kSecond); }},
      {{"--wait=1h30m"},
       {},
       [](const Options& o) { EXPECT_EQ(o.wait.nanos, 90 * Duration::kMinute); }},
      {{"--wait=-1m"}, {}, [](const Options& o) { EXPECT_EQ(o.wait.nanos, -Duration::kMinute); }},
      {{"--build-arg", "A=1,2", "--build-arg=B"},
       {},
       [](const Options& o) {
         // A string array keeps each value whole, so the comma in A=1,2 does not split it.
         EXPECT_EQ(o.buildArgs, (Args{"A=1,2", "B"}));
       }},
      // The first use replaces the default, later ones append.
      {{"--tags", "x,y", "-t", "z"},
       {},
       [](const Options& o) {
         // Long and short form feed the same list: x,y adds two items and z a third.
         EXPECT_EQ(o.tags, (Args{"x", "y", "z"}));
       }},
      {{"--tags", R"("a,b",c)"},
       {},
       [](const Options& o) {
         // A slice value is read as a CSV record, so a quoted comma stays inside its item.
         EXPECT_EQ(o.tags, (Args{"a,b", "c"}));
       }},
      {{"--tags="}, {}, [](const Options& o) { EXPECT_TRUE(o.tags.empty()); }},
      // Arguments mix with flags; "--" ends the flags; "-" and "" are arguments.
      {{"one", "-y", "two", "--name", "x", "three"},
       {"one", "two", "three"},
       [](const Options& o) {
         EXPECT_TRUE(o.yes);
         EXPECT_EQ(o.name, "x");
       }},
      {{"-y", "--", "-f", "--name", "x"},
       {"-f", "--name", "x"},
       [](const Options& o) {
         EXPECT_TRUE(o.yes);
         // The -f after the double dash is handed back as an argument and sets nothing.
         EXPECT_FALSE(o.force);
         EXPECT_EQ(o.name, "web");
       }},
      {{"-", "", "a"}, {"-", "", "a"}, [](const Options&) {}},
  };
  for (const auto& c : cases) {
    // A reused object would carry values, list items and changed marks over from the case before.
    Options o;
    auto got = o.parse(c.args);
    std::string shown = ::testing::PrintToString(c.args);
    ASSERT_TRUE(got.has_value()) << shown << ": " << got.error().text();
    EXPECT_EQ(*got, c.positional) << shown;
    // The expectations inside check do not print the arguments themselves; the trace adds them to
    // any failure there.
    SCOPED_TRACE(shown);
    c.check(o);
  }
}

// Short flags already handled are cut from the message, so -yxz fails as 'x' in -xz. An equals
// sign with nothing after it is looked up as a flag of its own, which is why -y= complains about
// '='. Invalid values name the flag with its short form if it has one, and quotes in the value are
// escaped. A number too large for 64 bits is reported as such even when junk follows the digits.
TEST(ParseFlags, ReportsErrorsInTheUsualWords) {
  const std::vector<std::pair<Args, std::string>> cases = {
      {{"--nope"}, "unknown flag: --nope"},
      {{"--nope=3"}, "unknown flag: --nope"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-xyz"}, "unknown shorthand flag: 'x' in -xyz"},
      {{"-yxz"}, "unknown shorthand flag: 'x' in -xz"},
      {{"-1"}, "unknown shorthand flag: '1' in -1"},
      {{"-'"}, R"(unknown shorthand flag: '\'' in -')"},
      {{"-y="}, "unknown shorthand flag: '=' in -="},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--name"}, "flag needs an argument: --name"},
      {{"a", "--lines"}, "flag needs an argument: --lines"},
      {{"-n"}, "flag needs an argument: 'n' in -n"},
      {{"-yn"}, "flag needs an argument: 'n' in -n"},
      {{"--lines", "abc"},
       R"(invalid argument "abc" for "-l, --lines" flag: "abc" is not a whole number)"},
      {{"--lines=0x10"},
       R"(invalid argument "0x10" for "-l, --lines" flag: "0x10" is not a whole number)"},
      {{"--lines=1_000"},
       R"(invalid argument "1_000" for "-l, --lines" flag: "1_000" is not a whole number)"},
      {{"--lines= 5"},
       R"(invalid argument " 5" for "-l, --lines" flag: " 5" is not a whole number)"},
      {{"--lines=-"}, R"(invalid argument "-" for "-l, --lines" flag: "-" is not a whole number)"},
      {{"--lines="}, R"(invalid argument "" for "-l, --lines" flag: "" is not a whole number)"},
      {{"--lines=9223372036854775808"},
       R"(invalid argument "9223372036854775808" for "-l, --lines" flag: "9223372036854775808" does not fit in 64 bits)"},
      {{"--lines=-9223372036854775809"},
       R"(invalid argument "-9223372036854775809" for "-l, --lines" flag: "-9223372036854775809" does not fit in 64 bits)"},
      {{"--lines=99999999999999999999x"},
       R"(invalid argument "99999999999999999999x" for "-l, --lines" flag: "99999999999999999999x" does not fit in 64 bits)"},
      {{"-y=maybe"},
       R"(invalid argument "maybe" for "-y, --yes" flag: "maybe" is not true or false)"},
      {{"--keep=yes"}, R"(invalid argument "yes" for "--keep" flag: "yes" is not true or false)"},
      {{"--wait", "5"},
       R"(invalid argument "5" for "--wait" flag: "5" is not a duration like 30s or 5m)"},
      {{"--tags", R"(a"b)"},
       R"(invalid argument "a\"b" for "-t, --tags" flag: parse error on line 1, column 2: bare " in non-quoted-field)"},
  };
  for (const auto& [args, message] : cases) {
    Options o;
    auto got = o.parse(args);
    ASSERT_FALSE(got.has_value()) << ::testing::PrintToString(args);
    // The whole text is compared, so any change of wording in the parser has to be made here too.
    EXPECT_EQ(got.error().text(), message);
  }
}

// A value is stored and marked as changed only once it has been converted, so a bad one leaves the
// default in place.
TEST(ParseFlags, FailedValueLeavesVariableAndChangedAlone) {
  Options o;
  ASSERT_FALSE(o.parse({"--lines=x", "--tags", R"("open)"}).has_value());
  EXPECT_EQ(o.lines, 100);
  EXPECT_FALSE(o.set.changed("lines"));
  // The broken list is passed alone this time, so the failure has to come from the tags value and
  // not from lines.
  ASSERT_FALSE(o.parse({"--tags", R"("open)"}).has_value());
  EXPECT_EQ(o.tags, (Args{"a", "b"}));
}

// changed records that the flag was on the command line, not that its value differs: name is given
// as web, which is also its default.
TEST(ParseFlags, ChangedMeansGivenEvenWithTheDefaultValue) {
  Options o;
  ASSERT_TRUE(o.parse({"--name", "web", "-y"}).has_value());
  EXPECT_TRUE(o.set.changed("name"));
  EXPECT_TRUE(o.set.changed("yes"));
  EXPECT_FALSE(o.set.changed("lines"));
  // Asking about an undefined name answers false and does not throw.
  EXPECT_FALSE(o.set.changed("no-such-flag"));
}

// Sets are searched in the order given to the scope. The same name may exist in two sets, and the
// first match takes the value.
TEST(FlagScope, NearerSetsWin) {
  std::string own, inherited;
  bool verbose = false;
  FlagSet local, parent;
  local.stringVar(&own, "org", 'o', "", "");
  parent.stringVar(&inherited, "org", 0, "", "");
  parent.boolVar(&verbose, "verbose", 'v', false, "");
  // org is found in local, so the one in parent keeps its default; v is missing from local and is
  // found in parent.
  auto got = parseFlags(FlagScope({&local, &parent}), {"--org", "x", "-v"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(own, "x");
  EXPECT_EQ(inherited, "");
  EXPECT_TRUE(verbose);
}

// Within one set, names and short forms must both be unique. The second call uses a new name, any,
// and still throws because 'a' is taken.
TEST(FlagSet, RefusesDuplicateNamesAndShorthands) {
  bool a = false, b = false;
  FlagSet set;
  set.boolVar(&a, "all", 'a', false, "");
  EXPECT_THROW(set.boolVar(&b, "all", 0, false, ""), std::logic_error);
  EXPECT_THROW(set.boolVar(&b, "any", 'a', false, ""), std::logic_error);
}

// The result is an index into args, or nothing when no word is found. Skipping values needs the
// scope: in --name x sub the x belongs to name, so the answer is 2. Empty arguments and a single
// dash are passed over, although parseFlags returns them as arguments, and a double dash ends the
// search even if words follow.
TEST(FirstWord, SkipsFlagsAndTheirValues) {
  Options o;
  FlagScope scope({&o.set});
  const std::vector<std::pair<Args, std::optional<size_t>>> cases = {
      {{"sub"}, 0},
      {{"--name", "x", "sub"}, 2},
      {{"--name=x", "sub"}, 1},
      {{"-n", "x", "sub"}, 2},
      {{"-nx", "sub"}, 1},
      {{"-yn", "x", "sub"}, 2},
      {{"-y", "sub"}, 1},
      {{"--yes", "sub"}, 1},
      // Unknown flags take no value here; parsing reports them later.
      {{"--nope", "sub"}, 1},
      {{"", "-", "sub"}, 2},
      {{"--", "sub"}, std::nullopt},
      {{"-y", "--name", "x"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [args, want] : cases) {
    EXPECT_EQ(firstWord(scope, args), want) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace quarn::cmdline
