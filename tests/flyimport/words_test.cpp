// Command splitting, split-app names and the text form of values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "appconfig/flyimport/importer.h"
#include "appconfig/flyimport/tree.h"

namespace quarn::flyimport {
namespace {

using Words = std::vector<std::string>;

// None of these texts holds a shell character outside quotes, so they are split directly and no sh
// is involved. Quotes only group: they vanish from the word, join with the text beside them (a"b
// c"d gives ab cd) and may leave an empty word. A backslash is an ordinary character, and a
// newline does not separate words, while spaces and tabs do.
TEST(SplitCommand, Words) {
  struct Case {
    std::string text;
    Words words;
  };
  const Case cases[] = {
      {"bundle exec puma -C config/puma.rb", {"bundle", "exec", "puma", "-C", "config/puma.rb"}},
      {"node 'dist/server.js'", {"node", "dist/server.js"}},
      {"echo 'a|b'", {"echo", "a|b"}},
      {"  bin/server\t --port  8080  ", {"bin/server", "--port", "8080"}},
      {"run \"\" x", {"run", "", "x"}},
      {"say \"it's\" 'a \"b\"'", {"say", "it's", "a \"b\""}},
      {"a\"b c\"d", {"ab cd"}},
      {"C:\\app\\run.exe --x", {"C:\\app\\run.exe", "--x"}},
      {"line\nbreak", {"line\nbreak"}},
      {"caf\xc3\xa9 na\xc3\xafve", {"caf\xc3\xa9", "na\xc3\xafve"}},
      {"", {}},
      {" \t ", {}},
      {"''", {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitCommand(c.text), c.words) << c.text;
}

// An unquoted shell character or a quote that is never closed turns the split off. The text then
// goes to sh as one argument, with its inner quotes and spaces kept, because sh has to parse them
// itself.
TEST(SplitCommand, ShellCharactersAndOpenQuotesRunThroughSh) {
  const std::string cases[] = {
      "npm start && npm run worker",
      "a | b",
      "a;b",
      "a < in",
      "a > out",
      "echo $HOME",
      "echo `date`",
      "(cd x)",
      "echo 'open",
      "say \"unclosed it's",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(splitCommand(text), (Words{"sh", "-c", text})) << text;
  }
  // The whole text is trimmed before it is handed to sh.
  EXPECT_EQ(splitCommand("  a && b \n"), (Words{"sh", "-c", "a && b"}));
}

// The group is lowered, characters that do not fit become hyphens, and hyphens at either end are
// cut before the prefix is joined.
TEST(SplitName, LowerCaseAndHyphens) {
  struct Case {
    std::string group, name;
  };
  // Inner runs are not merged, so a..b keeps two hyphens, while --x-- loses its outer ones. The
  // bytes e2 84 aa are the Kelvin sign, whose lower case is a plain k, so lowering has to know
  // Unicode. A group of hyphens alone leaves just the prefix and its joining hyphen.
  const Case cases[] = {
      {"worker", "shop-worker"},
      {"Mail_Sender", "shop-mail-sender"},
      {"--x--", "shop-x"},
      {"a..b", "shop-a--b"},
      {"caf\xc3\xa9", "shop-caf"},
      {"\xc3\xa9t\xc3\xa9", "shop-t"},
      {"\xe2\x84\xaa", "shop-k"},
      {"JOB2", "shop-job2"},
      {"---", "shop-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitName("shop", c.group), c.name) << c.group;
}

TEST(ValueText, Scalars) {
  struct Case {
    Value value;
    std::string text;
  };
  // Doubles print with the fewest digits that read back to the same value, so 0.1 + 0.2 shows its
  // last digit and 8080.0 loses its point. The exponent form is used at 1000000 but not yet at
  // 123456, and at 0.00001 but not at 0.0001.
  const Case cases[] = {
      {Value{std::string("plain text")}, "plain text"},
      {Value{int64_t{-42}}, "-42"},
      {Value{true}, "true"},
      {Value{false}, "false"},
      {Value{1.5}, "1.5"},
      {Value{8080.0}, "8080"},
      {Value{100000.0}, "100000"},
      {Value{123456.0}, "123456"},
      {Value{1000000.0}, "1e+06"},
      {Value{15000000.0}, "1.5e+07"},
      {Value{0.0001}, "0.0001"},
      {Value{0.00001}, "1e-05"},
      {Value{0.1 + 0.2}, "0.30000000000000004"},
      {Value{-0.5}, "-0.5"},
      {Value{1e300}, "1e+300"},
      {Value{std::numeric_limits<double>::infinity()}, "+Inf"},
      {Value{-std::numeric_limits<double>::infinity()}, "-Inf"},
      {Value{std::nan("")}, "NaN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valueText(c.value), c.text) << c.text;
}

TEST(ValueText, ArraysTablesAndDatesFromToml) {
  Result<Table> t = parseToml(R"(
list = ["a", "b"]
mixed = [1, 2.5, true, [], ["x"]]
empty = []
table = { b = 2, a = "x", c = { d = [1] } }
date = 1979-05-27
time = 07:32:00.500
local = 1979-05-27T07:32:00
utc = 1979-05-27T07:32:00Z
zero = 1979-05-27T07:32:00+00:00
offset = 1979-05-27T00:32:00.999999-07:30
)");
  ASSERT_TRUE(t.has_value()) << t.error().text();
  // Table keys come out sorted, a before b although b is written first. Fractions of a second lose
  // trailing zeros (.500 gives .5), an offset of +00:00 becomes Z, and a local time gets no
  // suffix.
  const std::pair<const char*, const char*> cases[] = {
      {"list", "[a b]"},
      {"mixed", "[1 2.5 true [] [x]]"},
      {"empty", "[]"},
      {"table", "map[a:x b:2 c:map[d:[1]]]"},
      {"date", "1979-05-27"},
      {"time", "07:32:00.5"},
      {"local", "1979-05-27T07:32:00"},
      {"utc", "1979-05-27T07:32:00Z"},
      {"zero", "1979-05-27T07:32:00Z"},
      {"offset", "1979-05-27T00:32:00.999999-07:30"},
  };
  for (auto [key, text] : cases)
    EXPECT_EQ(valueText(t->at(key)), text) << key;
}

TEST(ParseToml, ErrorsCarryTheReadersMessage) {
  // In order: a missing value, a key defined twice, a table header left open and a byte that is
  // not valid UTF-8.
  for (std::string_view bad : {"a = ", "a = 1\na = 2", "[t\n", "x = \"\xff\""}) {
    Result<Table> t = parseToml(bad);
    ASSERT_FALSE(t.has_value()) << bad;
    EXPECT_TRUE(t.error().text().starts_with("toml: line ")) << t.error().text();
  }
}

}  // namespace
}  // namespace quarn::flyimport
