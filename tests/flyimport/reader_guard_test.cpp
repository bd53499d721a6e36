// Characters that the TOML reader cannot test for white space are refused
// where it would test them, and only there.
#include "appconfig/flyimport/reader_guard.h"

#include <gtest/gtest.h>

#include "appconfig/flyimport/tree.h"

namespace quarn::flyimport {
namespace {

TEST(ReaderGuard, RefusedWhereTheReaderWouldTestThem) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string tail = " is not supported here; use it only inside string values";
  const Case cases[] = {
      {"x = \"a\" \xc3\xa9", "toml: line 1: the character \"\xc3\xa9\"" + tail},
      {"x = \"\"\"\\ \xc3\xa9\"\"\"", "toml: line 1: the character \"\xc3\xa9\"" + tail},
      {"a = 1 \xc3\xa9", "toml: line 1: the character \"\xc3\xa9\"" + tail},
      {"app = 'x'\nprimar8\xd1\x8e = 'b'", "toml: line 2: the character \"\xd1\x8e\"" + tail},
      {"x = \"\"\"\\\xc3\xa9\"\"\"", "toml: line 1: the character \"\xc3\xa9\"" + tail},
      {"x = \"\"\"a \\\n\n   \xe3\x80\x81\"\"\"",
       "toml: line 3: the character \"\xe3\x80\x81\"" + tail},
      {"x = \"\"\"a\nb\"\"\"\n\xef\xac\xb0", "toml: line 3: the character \"\xef\xac\xb0\"" + tail},
  };
  for (const Case& c : cases) {
    Status st = checkReaderCharacters(c.text);
    // Stops the test when the text was accepted, so error() is not read from a successful status.
    ASSERT_FALSE(st.has_value()) << c.text;
    EXPECT_EQ(st.error().text(), c.error) << c.text;
  }
}

// In the fourth case two backslashes form one escaped backslash, so the next character is plain
// content. Inside ''' a backslash escapes nothing.
TEST(ReaderGuard, StringValuesAndCommentsPassToTheReader) {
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
    EXPECT_TRUE(checkReaderCharacters(text).has_value()) << text;
    // Passing the check is not enough: the same text must also parse.
    EXPECT_TRUE(parseToml(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace quarn::flyimport
