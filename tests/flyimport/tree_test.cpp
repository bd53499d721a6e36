// Text that the reader's safety check refuses never reaches it; valid text
// with non-ASCII characters in strings, quoted keys and comments still does.
#include "appconfig/flyimport/tree.h"

#include <gtest/gtest.h>

namespace quarn::flyimport {
namespace {

// These texts go through the whole parse, so the character check and the TOML reader both have to
// accept them.
TEST(ParseToml, NonAsciiInStringsKeysAndCommentsIsRead) {
  const std::string cases[] = {
      "x = \"caf\xc3\xa9\"  # na\xc3\xafve\n",
      "x = ['\xc3\xa9', \"\xc3\xbc\"]\n",
      "x = [\n  ['\xc3\xa9'],\n  { y = '\xc3\xa9' },\n]\n",
      "x = \"\"\"\\\\\xc3\xa9\"\"\"\n",
      "x = \"\"\"\xc3\xa9 \\n\n\xc3\xa9\"\"\"\n",
      "x = '''\\\n\xc3\xa9'''\n",
      "x = \"a\\\"\xc3\xa9\"\n",
      "\"\xe4\xb8\xad\" = 1\n",
      "\"caf\xc3\xa9\" = 1\n",
      "a = 1\n[env.'\xc3\xa9']\n",
      "t = { \"\xc3\xa9\" = 1 }\n",
      "[t]\nk = \"\xc3\xa9\"\n",
  };
  for (const std::string& text : cases) {
    auto parsed = parseToml(text);
    EXPECT_TRUE(parsed.has_value()) << text << (parsed ? "" : parsed.error().text());
  }
}

// The refusal must come back from parseToml as an ordinary error that starts with the line, so
// callers can treat it like a syntax error.
TEST(ParseToml, NonAsciiWhereTheReaderTestsForWhiteSpaceIsRefused) {
  const std::string cases[] = {
      "x = \"a\" \xc3\xa9",
      "a = 1 \xc3\xa9",
      "app = 'x'\nprimar8\xd1\x8e = 'b'",
      "x = \"\"\"\\\xc3\xa9\"\"\"",
      "x = \"\"\"a \\\n\n   \xe3\x80\x81\"\"\"",
  };
  for (const std::string& text : cases) {
    auto parsed = parseToml(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_TRUE(parsed.error().text().starts_with("toml: line ")) << parsed.error().text();
  }
}

TEST(ParseToml, SkipsAByteOrderMarkOnlyAtTheStart) {
  // The mark stands in a string literal of its own because a hex escape takes every hex digit that
  // follows: joined to app, \xBF would swallow the a.
  for (std::string_view text : {"\xEF\xBB\xBF"
                                "app = 'web'\n",
                                "app = 'web'\n"}) {
    auto parsed = parseToml(text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    // Checked before at(), which needs the key to exist.
    ASSERT_NE(parsed->find("app"), parsed->end());
    EXPECT_EQ(*parsed->at("app").string(), "web");
  }
  // A mark at the end of the file, after a leading space or directly after a first mark is plain
  // non-ASCII text. At most one is skipped, and only as the very first bytes.
  for (std::string_view text : {"app = 'web'\n\xEF\xBB\xBF",
                                " \xEF\xBB\xBF"
                                "app = 'web'\n",
                                "\xEF\xBB\xBF\xEF\xBB\xBF"
                                "app = 'web'\n"}) {
    auto parsed = parseToml(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_TRUE(parsed.error().text().ends_with("non-ASCII text outside a string or comment"))
        << parsed.error().text();
  }
}

}  // namespace
}  // namespace quarn::flyimport
