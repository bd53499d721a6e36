/*
 * Runs tables of inputs through readCsvRecord and writeCsvRecord and compares fields, text and
 * error messages. Reading yields one record and ignores what follows it, or gives an error whose
 * text can be checked word for word. The last test joins both directions: it writes fields,
 * compares the text, then reads that text back.
 */
#include "cmdline/csv.h"

#include <gtest/gtest.h>

namespace quarn::cmdline {
namespace {

struct ReadCase {
  std::string input;
  std::vector<std::string> fields;
};

// Spaces around a field are kept, leading blank lines are skipped, and a CRLF inside quotes comes
// out as a plain newline.
TEST(CsvRecord, ReadsFieldsWithQuoting) {
  const std::vector<ReadCase> cases = {
      {"a", {"a"}},
      {"a,b,c", {"a", "b", "c"}},
      {"a,,c,", {"a", "", "c", ""}},
      {" a , b", {" a ", " b"}},
      {R"("a,b",c)", {"a,b", "c"}},
      {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
      {R"("")", {""}},
      {"\"line\none\",b", {"line\none", "b"}},
      {"\"crlf\r\nkept\"", {"crlf\nkept"}},
      {"first\nsecond", {"first"}},
      {"\n\nlate,start", {"late", "start"}},
      {"a,b\r\n", {"a", "b"}},
  };
  for (const auto& c : cases) {
    auto got = readCsvRecord(c.input);
    ASSERT_TRUE(got.has_value()) << c.input << ": " << got.error().text();
    EXPECT_EQ(*got, c.fields) << c.input;
  }
}

// Columns count from 1. An unclosed quote is reported one past the end, so "abc with its 4
// characters gives column 5.
TEST(CsvRecord, RejectsStrayQuotes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(a"b)", R"(parse error on line 1, column 2: bare " in non-quoted-field)"},
      {R"(x, "a")", R"(parse error on line 1, column 4: bare " in non-quoted-field)"},
      {R"("a"b)", R"(parse error on line 1, column 3: extraneous or missing " in quoted-field)"},
      {R"("abc)", R"(parse error on line 1, column 5: extraneous or missing " in quoted-field)"},
      {"\"a\nb\"c",
       R"(record on line 1; parse error on line 2, column 2: extraneous or missing " in quoted-field)"},
      {"\n", "EOF"},
  };
  for (const auto& [input, message] : cases) {
    auto got = readCsvRecord(input);
    ASSERT_FALSE(got.has_value()) << input;
    EXPECT_EQ(got.error().text(), message) << input;
  }
}

TEST(CsvRecord, WritesWhatReadsBack) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, ""},
      {{"a", "b"}, "a,b"},
      {{"a,b", R"(q"q)", " lead", ""}, R"("a,b","q""q"," lead",)"},
  };
  for (const auto& [fields, text] : cases) {
    EXPECT_EQ(writeCsvRecord(fields), text);
    // No fields give empty text, which holds no record to read back.
    if (!fields.empty()) {
      auto back = readCsvRecord(text);
      ASSERT_TRUE(back.has_value()) << text;
      EXPECT_EQ(*back, fields);
    }
  }
}

}  // namespace
}  // namespace quarn::cmdline
