// The shape check must pass all valid TOML and keep from the reader every
// text that would take it into undefined behaviour. Valid cases hold
// non-ASCII text in each string, so a string the check fails to see is
// refused; each is also read by the reader, which under the sanitizers
// traps on what the check should have kept from it.
#include "appconfig/toml_guard.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <string>

#include "base/text.h"

namespace quarn::appconfig {
namespace {

// Holds views, not copies. A caller may still build the text within the call, as the depth test
// does, because a temporary string lives until the full expression ends.
struct PassCase {
  std::string_view name;
  std::string_view text;
};

// A refusal by the check is recorded with EXPECT, so the reader still gets the text and one run
// shows what both make of it.
void expectPassesAndParses(const PassCase& c) {
  Status st = checkTomlShape(c.text);
  EXPECT_TRUE(st) << c.name << ": " << st.error().text();
  toml::parse_result parsed = toml::parse(c.text);
  EXPECT_TRUE(parsed) << c.name << ": " << (parsed ? "" : parsed.error().description());
}

TEST(TomlGuard, PassesValidToml) {
  // TOML lets one or two quotes stand directly before the three that close a multi-line string. In
  // the first such case é is followed by five quotes, two of them text and three the end. A check
  // that closed the string at the first three would be two quotes out for what follows.
  const PassCase cases[] = {
      {"strings as keys", "\"é\" = 1\n'ü' = 2\n\"\" = 3\n  \t\"ø\" = 4\n"},
      {"strings in headers", "[\"é\"]\n[ 'ü' . \"ø\" ]\n[[\"å\".b]]\n[[ x.'æ' ]]\n"},
      {"dotted keys with quoted parts", "a.\"b.c\".d = 'é'\na . 'ü' . \"ø\" = 1\n"},
      {"strings as values", "a=\"é\"\nb = 'ü'\nc =\t\"\"\n"},
      {"strings in arrays", "a = [\"é\",'ü', [\"ø\"], [['å']], ]\n"},
      {"arrays over lines with comments",
       "a = [ # it's \"é\n  \"é\", # 'ü\n\n  'ü' # x\n  , \"ø\"\n]\n"},
      {"inline tables", "t = { \"é\" = 'é', b.'ü' = \"ü\", c = { d = \"ø\" } }\ne = {}\n"},
      {"arrays of inline tables", "a = [{ b = \"é\" }, { c.d = 'ü' }, {}]\n"},
      {"numbers with dots and exponents",
       "a = 0.5\nb = [1e5, -3.14e-2, 1_000.5, +inf, nan, 0x1F, 'é']\n"
       "t = { x = 1.5, y = \"é\" }\n"},
      {"dates and times",
       "a = 1979-05-27T07:32:00Z\nb = 1979-05-27 07:32:00.999-07:00\nc = 07:32:00\n"
       "d = 1979-05-27\ne = [1979-05-27 07:32:00, 1979-05-27, \"é\"]\n"},
      {"multi-line basic strings with quotes",
       "a = \"\"\"x \" y \"\" é\"\"\"\"\"\nb = \"\"\"\n\"é\" \\\"\"\"\n\"\"\"\nc = "
       "\"\"\"é\"\"\"\"\n"},
      {"multi-line literal strings with quotes",
       "a = '''it's '' é'''''\nb = '''\n\"\"\"é\\'''\nc = '''é''''\n"},
      {"line-ending backslashes", "a = \"\"\"x\\\n  y é\\  \n\n  \\\"é\"\"\"\n"},
      {"non-ASCII after a line-ending backslash that the reader can take",
       "a = \"\"\"x\\\n  \xe4\xb8\xad\"\"\"\nb = \"\"\"x\\\n\n\xd2\x9a\"\"\"\n"},
      {"escaped backslashes and quotes",
       "a = \"\\\\\" # é\nb = \"\\\"é\"\nc = \"\"\"\\\\é\"\"\"\n"},
      {"comments holding quotes", "# it's \"é\na = 1 # 'ü\n[t] # \"ø\nb = 'é' # x\"\n"},
      {"CRLF line ends", "a = \"é\"\r\n[b]\r\nc = [\r\n  'ü',\r\n]\r\n"},
  };
  for (const PassCase& c : cases)
    expectPassesAndParses(c);
}

TEST(TomlGuard, DotsOutsideKeysAreNotCounted) {
  std::string floats = "a = [";
  // One more dot than the limit on key dots, all inside numbers. Were the dots of values counted,
  // this array alone would be refused.
  for (int i = 0; i < kMaxKeyDots + 1; ++i)
    floats += "1.5, ";
  floats += "]\n";
  std::string header = "[";
  for (int i = 0; i < 60; ++i)
    header += "a.";
  header += "b]\nc = 1.5\nd = 1979-05-27 07:32:00.5\ne = 'x.y.z'\n";
  expectPassesAndParses({"floats", floats});
  expectPassesAndParses({"deep header, dots in values", header});
}

struct RefuseCase {
  std::string_view name;
  // An owning string, unlike in PassCase, since some cases take the result of afterLineEnd, a
  // temporary that is gone before the loop reads the table.
  std::string text;
  std::string_view error;
};

constexpr std::string_view kOutside = "toml: line 1: non-ASCII text outside a string or comment";
constexpr std::string_view kAfterBackslash =
    "toml: line 1: non-ASCII text after a backslash in a multi-line string";

// A multi-line basic string whose line-ending backslash is followed by `cp`.
std::string afterLineEnd(char32_t cp) {
  // The text holds x, a backslash, a line end and two blanks. TOML drops everything from the
  // backslash to the next non-blank, so for a code point the reader can take, the value is x, that
  // code point and y.
  std::string text = "a = \"\"\"x\\\n  ";
  appendUtf8(text, cp);
  return text + "y\"\"\"\n";
}

TEST(TomlGuard, RefusesWhatTheReaderCannotTake) {
  const RefuseCase cases[] = {
      {"quote inside a float", "a=0.\"\xd0\xbe", kOutside},
      {"quote inside a number in an array", "a = [1, 0.\"\xc3\xa9\"]\n", kOutside},
      {"quote inside a number in an inline table", "a = { b = 2\"\xc3\xa9\" }\n", kOutside},
      {"quote inside a date-time", "a = 1979-05-27 07\"\xc3\xa9\"\n", kOutside},
      {"after a bare key", "a\xc3\xa9 = 1\n", kOutside},
      {"after a quote after a bare key", "a\"\xc3\xa9\" = 1\n", kOutside},
      {"after a quote after a string", "a = 'x''\xc3\xa9'\n", kOutside},
      {"after a quote after an array", "a = []\"\xc3\xa9\"\n", kOutside},
      {"after a value", "a = 1 \xc2\xa0\n", kOutside},
      {"in a second line", "a = 1\n\xc3\xa9 = 2\n",
       "toml: line 2: non-ASCII text outside a string or comment"},
      {"after an unclosed string", "a = 'x\n\xc3\xa9 = 1\n",
       "toml: line 2: non-ASCII text outside a string or comment"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "a = 1\n",
       kOutside},
      {"after a line-ending backslash", afterLineEnd(0xE9), kAfterBackslash},
      {"after a line-ending backslash and blank lines", "a = \"\"\"x\\\n\n \t\n\xd0\xbe\"\"\"",
       kAfterBackslash},
      {"after a line-ending backslash and a non-ASCII blank",
       "a = \"\"\"x\\\n \xc2\xa0\xc3\xa9\"\"\"\n", kAfterBackslash},
      {"after a backslash and blanks", "a = \"\"\"x\\  \xc3\xa9\"\"\"\n", kAfterBackslash},
      {"escaped", "a = \"\"\"\\\xc3\xa9\"\"\"\n", kAfterBackslash},
      {"in a quoted key", "\"\"\"x\\\n\xc3\xa9\"\"\" = 1\n", kAfterBackslash},
      {"header without a key", "[;)", "toml: line 1: expected a key in a table header"},
      {"array-of-tables header on a bracket", "[[ [a]]]\n",
       "toml: line 1: expected a key in a table header"},
      {"header open at the line end", "a = 1\n[\nb = 1\n",
       "toml: line 2: expected a key in a table header"},
      {"closing brace for a value in an array", "a = [1,\n }]\n",
       "toml: line 2: expected a value or ']' in an array, saw '}'"},
      {"one-digit time after a date", "a = 1979-05-27 0\n",
       "toml: line 1: expected a time after the date"},
      {"one-digit time after a date in an array", "a = [1979-05-27 0]",
       "toml: line 1: expected a time after the date"},
      {"one-digit time after what the reader takes for a date", "d=8089-[[-p= 0#",
       "toml: line 1: expected a time after the date"},
      {"one-digit time after a date with underscores", "d=1_979-05-27__ 0,",
       "toml: line 1: expected a time after the date"},
      {"no digit after the T of a date-time", "a = 1979-05-27T%07:32:00\n",
       "toml: line 1: expected a time after the date"},
      {"no digit after the t of a date-time in an array", "a = [\n1979-05-27t:]\n",
       "toml: line 2: expected a time after the date"},
      {"reported at the backslash", "a = 1\nb = '''\n'''\nc = \"\"\"\\\n\n\xc3\xa9\"\"\"",
       "toml: line 4: non-ASCII text after a backslash in a multi-line string"},
  };
  for (const RefuseCase& c : cases) {
    Status st = checkTomlShape(c.text);
    EXPECT_FALSE(st) << c.name;
    if (!st) {
      EXPECT_EQ(st.error().text(), c.error) << c.name;
    }
  }
}

// Its own messages have columns; the check leaves to it what it can take.
TEST(TomlGuard, LeavesOtherSyntaxErrorsToTheReader) {
  // These are wrong TOML, yet the check must pass them and the reader must refuse them. Some lie
  // close to refused texts: a one-digit time at the very end of the text is left to the reader,
  // while the same with a line end after it is refused by the check.
  for (std::string_view text :
       {"[]\n", "[ ]\n", "[a\n", "a = 1979-05-27 07\n", "a = 1979-05-27 0", "a = [,]\n",
        "a = { b = 1, }\n", "a = {\n}\n", "a = 'x\n", "a = 1 2\n", "a = }\n", "a.= 1\n"}) {
    Status st = checkTomlShape(text);
    EXPECT_TRUE(st) << text << ": " << st.error().text();
    EXPECT_FALSE(toml::parse(text)) << text;
  }
}

// After a line-ending backslash the reader's white-space table has no
// answer for three ranges; the code points around them it reads right.
TEST(TomlGuard, RefusesAfterALineEndingBackslashOnlyWhatTheReaderCannotClassify) {
  // Several values sit in pairs with the second loop, on either side of an edge: 0x499 is refused
  // and 0x49A accepted, and likewise 0x2C5E and 0x2C5D, 0x3057 and 0x3058, 0xFB26 and 0xFB25. A
  // bound that is off by one at these edges fails one of the loops.
  for (char32_t cp : {0xA1, 0x499, 0x2C5E, 0x2FFF, 0x3001, 0x3057, 0xFB26, 0xFEFE}) {
    Status st = checkTomlShape(afterLineEnd(cp));
    EXPECT_FALSE(st) << std::hex << static_cast<uint32_t>(cp);
    if (!st) {
      EXPECT_EQ(st.error().text(), kAfterBackslash);
    }
  }
  for (char32_t cp : {0x80, 0x9F, 0x49A, 0x2C5D, 0x3058, 0x4E2D, 0xFB25, 0xFF00, 0x1F600}) {
    const std::string text = afterLineEnd(cp);
    EXPECT_TRUE(checkTomlShape(text)) << std::hex << static_cast<uint32_t>(cp);
    toml::parse_result parsed = toml::parse(text);
    ASSERT_TRUE(parsed) << std::hex << static_cast<uint32_t>(cp);
    // Comparing the value, not just success, shows that the reader neither dropped nor altered the
    // code point. For 0x4E2D the string is x, that character and y.
    std::string want = "x";
    appendUtf8(want, cp);
    EXPECT_EQ(parsed.table()["a"].value_or(std::string()), want + "y");
  }
  // The non-ASCII blanks the reader skips are no danger in themselves.
  for (char32_t cp : {0xA0, 0x3000, 0xFEFF}) {
    // 0x3000 has refused neighbours on both sides, 0x2FFF and 0x3001, so the check needs an
    // exception for it and cannot go by ranges alone. Only success is asked for here; the value is
    // not compared.
    const std::string text = afterLineEnd(cp);
    EXPECT_TRUE(checkTomlShape(text)) << std::hex << static_cast<uint32_t>(cp);
    EXPECT_TRUE(toml::parse(text)) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(TomlGuard, RefusesTooManyDottedKeys) {
  std::string many;
  for (int i = 0; i < kMaxKeyDots / 2; ++i)
    many += "k" + std::to_string(i) + ".a = 1\nt" + std::to_string(i) + " = { b.c = 1 }\n";
  expectPassesAndParses({"at the limit", many});
  many += "last.key = 1\n";
  Status st = checkTomlShape(many);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(),
            "toml: line " + std::to_string(kMaxKeyDots + 1) + ": more than 10000 dotted key parts");
}

TEST(TomlGuard, CountsTheDepthOfTheWholePath) {
  // A key of n dots.
  auto key = [](std::string_view name, int n) {
    // The n dots join n + 1 parts: key("h", 2) gives h.h.z.
    std::string s;
    for (int i = 0; i < n; ++i)
      s += std::string(name) + ".";
    return s + "z";
  };
  // Header, key and enclosing inline tables add up; sibling keys do not.
  expectPassesAndParses({"at the limit", "[" + key("h", 50) + "]\n" + key("k", 20) + " = { " +
                                             key("a", 15) + " = 1, " + key("b", 15) + " = { " +
                                             key("c", 15) + " = 1 } }\n"});
  // The deepest path that passed above runs through b and c: 50 + 20 + 15 + 15 = 100 dots, with
  // the sibling a left out. Here b sits under a, inside an array, so the sum is 50 + 20 + 15 + 16
  // = 101, one too many.
  Status st = checkTomlShape("[" + key("h", 50) + "]\n" + key("k", 20) + " = [{ " + key("a", 15) +
                             " = { " + key("b", 16) + " = 1 } }]\n");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "toml: line 2: keys nest more than 100 levels deep");
}

}  // namespace
}  // namespace quarn::appconfig
