#include "client/value_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/fake_body.h"
#include "json/scanner.h"

namespace quarn::client {
namespace {

using testing::FakeBody;

// Far above every value of these tests but the ones that must exceed it.
constexpr size_t kLimit = size_t{1} << 20;

// Every value the reader hands out until the end, or the error that stopped it.
struct Outcome {
  std::vector<std::string> values;
  std::string error;
};

Outcome readAll(FakeBody& body) {
  ValueReader reader(body, kLimit, "value too large");
  Outcome out;
  for (;;) {
    auto v = reader.next();
    if (!v) {
      out.error = v.error().text();
      return out;
    }
    if (!*v) return out;
    out.values.emplace_back(**v);
  }
}

struct FramingCase {
  std::string name;
  std::string input;
  std::vector<std::string> values;
  std::string error;
};

// Test names already say which case failed.
void PrintTo(const FramingCase& c, std::ostream* os) {
  *os << c.name;
}

class ValueReaderFraming : public ::testing::TestWithParam<FramingCase> {};

// Each case is read in pieces of every size from one byte up, so a value cut
// at any byte boundary must come out whole.
TEST_P(ValueReaderFraming, SplitsValuesWhateverThePieceSize) {
  const auto& c = GetParam();
  for (size_t piece = 1; piece <= c.input.size() + 1; ++piece) {
    FakeBody body(c.input, piece);
    Outcome got = readAll(body);
    EXPECT_EQ(got.values, c.values) << "piece size " << piece;
    EXPECT_EQ(got.error, c.error) << "piece size " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueReaderFraming,
    ::testing::Values(
        FramingCase{"Empty", "", {}, ""}, FramingCase{"OnlyWhiteSpace", " \n\t\r\n", {}, ""},
        FramingCase{
            "NewlineSeparated", "{\"a\":1}\n{\"b\":[2,3]}\n", {"{\"a\":1}", "{\"b\":[2,3]}"}, ""},
        FramingCase{"BackToBack", "{}{}[]", {"{}", "{}", "[]"}, ""},
        FramingCase{"BracesInsideStrings",
                    R"({"t":"}{]["} {"t":"\"}"})",
                    {R"({"t":"}{]["})", R"({"t":"\"}"})"},
                    ""},
        FramingCase{"EscapedBackslashBeforeQuote", R"({"t":"a\\"} 1)", {R"({"t":"a\\"})", "1"}, ""},
        FramingCase{
            "Scalars", "12 true\nnull \"s\" -3.5", {"12", "true", "null", "\"s\"", "-3.5"}, ""},
        FramingCase{"ScalarBeforeObject", "7{}", {"7", "{}"}, ""},
        FramingCase{"NestedContainers", "{\"a\":[{\"b\":{}}]}", {"{\"a\":[{\"b\":{}}]}"}, ""},
        FramingCase{"CutInsideObject", "{\"a\":1}\n{\"b\":", {"{\"a\":1}"}, "unexpected EOF"},
        FramingCase{"CutInsideString", "\"abc", {}, "unexpected EOF"},
        FramingCase{"CutAfterEscape", "[\"a\\", {}, "unexpected EOF"},
        // A byte no value can start with is handed on alone for the decoder
        // to reject.
        FramingCase{"StrayByte", "{} x", {"{}", "x"}, ""}),
    [](const auto& p) { return p.param.name; });

TEST(ValueReader, PassesOnAReadFailureAfterTheCompleteValues) {
  FakeBody body("{\"a\":1}\n{\"b\"", 3, Error::plain("connection reset by peer"));
  Outcome got = readAll(body);
  EXPECT_EQ(got.values, std::vector<std::string>{"{\"a\":1}"});
  EXPECT_EQ(got.error, "connection reset by peer");
}

// The buffer holds the current value and a chunk, not the stream so far.
TEST(ValueReader, KeepsOnlyTheCurrentValueBuffered) {
  std::string line = "{\"text\":\"" + std::string(100, 'x') + "\"}\n";
  std::string input;
  for (int i = 0; i < 20000; ++i)
    input += line;  // about 2 MB
  FakeBody body(input, 4096);
  ValueReader reader(body, kLimit, "value too large");
  size_t count = 0;
  for (;;) {
    auto v = reader.next();
    ASSERT_TRUE(v) << v.error().text();
    if (!*v) break;
    ASSERT_EQ(**v, line.substr(0, line.size() - 1));
    ++count;
    ASSERT_LE(reader.bufferSize(), 256u * 1024) << "after " << count << " values";
  }
  EXPECT_EQ(count, 20000u);
  EXPECT_EQ(body.consumed(), input.size());
}

}  // namespace
}  // namespace quarn::client

namespace quarn::client {
namespace {

using testing::EndlessBody;

// A value that never ends stops at the limit, having read and held little
// more than the limit.
TEST(ValueReader, AValueWithoutEndStopsAtTheLimit) {
  struct Case {
    std::string name;
    std::string start;
    std::string filler;
    bool byLine;
  };
  const Case cases[] = {
      {"EndlessString", R"({"a":")", "x", false},   {"EndlessArray", "[", "1,", false},
      {"EndlessObject", "{", R"("k":{},)", false},  {"EndlessLine", R"({"text":")", "x", true},
      {"EndlessMultiLineValue", "[", "1,\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessBody body(c.start, c.filler);
    ValueReader reader(body, kLimit, "value too large");
    auto value = c.byLine ? reader.nextLine() : reader.next();
    if (c.byLine && value) value = reader.next();  // the line held no whole value
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().text(), "value too large");
    EXPECT_LE(body.given(), kLimit + 512 * 1024);
    EXPECT_LE(reader.bufferSize(), kLimit + 512 * 1024);
  }
}

TEST(ValueReader, AValueOfTheLimitIsReadAndOneByteMoreIsNot) {
  // A text of exactly the limit, then an array one byte longer.
  std::string fits(kLimit, 'x');
  fits.front() = fits.back() = '"';
  std::string tooLarge(kLimit + 1, ' ');
  tooLarge.front() = '[';
  tooLarge.back() = ']';
  for (const std::string& text : {fits, fits + " " + tooLarge}) {
    FakeBody body(text, 64 * 1024);
    ValueReader reader(body, kLimit, "value too large");
    auto first = reader.next();
    ASSERT_TRUE(first && *first) << (first ? "" : first.error().text());
    EXPECT_EQ((*first)->size(), kLimit);
    auto second = reader.next();
    if (text == fits) {
      ASSERT_TRUE(second);
      EXPECT_FALSE(*second);
    } else {
      ASSERT_FALSE(second);
      EXPECT_EQ(second.error().text(), "value too large");
    }
  }
}

struct LineCase {
  std::string name;
  std::string input;
  std::vector<std::string> values;
  std::string error;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class ValueReaderLines : public ::testing::TestWithParam<LineCase> {};

// Values are decoded where they lie when their line has arrived, and framed
// the usual way when it holds no whole value; in pieces of every size, what
// nextLine gives always holds a line end or everything that is left.
TEST_P(ValueReaderLines, HandsOutWholeLinesWhateverThePieceSize) {
  const auto& c = GetParam();
  for (size_t piece = 1; piece <= c.input.size() + 1; ++piece) {
    SCOPED_TRACE("piece size " + std::to_string(piece));
    FakeBody body(c.input, piece);
    ValueReader reader(body, kLimit, "value too large");
    std::vector<std::string> values;
    std::string error;
    for (;;) {
      auto line = reader.nextLine();
      if (!line) {
        error = line.error().text();
        break;
      }
      if (!*line) break;
      ASSERT_TRUE((*line)->find('\n') != std::string_view::npos ||
                  body.consumed() == c.input.size())
          << "handed out before its line arrived: " << **line;
      json::Scanner in(**line);
      if (in.skipValue()) {
        values.emplace_back((*line)->substr(0, in.offset()));
        reader.take(in.offset());
        continue;
      }
      auto value = reader.next();
      if (!value) {
        error = value.error().text();
        break;
      }
      if (!*value) break;
      values.emplace_back(**value);
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueReaderLines,
    ::testing::Values(
        LineCase{"OnePerLine", "{\"a\":1}\n{\"b\":2}\n", {"{\"a\":1}", "{\"b\":2}"}, ""},
        LineCase{"TwoOnOneLine", "{\"a\":1} {\"b\":2}\n[]\n", {"{\"a\":1}", "{\"b\":2}", "[]"}, ""},
        LineCase{"LastLineWithoutEnd", "{}\n{\"c\":3}", {"{}", "{\"c\":3}"}, ""},
        LineCase{"BlankLinesAndCarriageReturns", "\r\n\n  {}\r\n\n", {"{}"}, ""},
        LineCase{"ValueOverSeveralLines",
                 "{\n\"a\":\n[1,\n2]}\n{}\n",
                 {"{\n\"a\":\n[1,\n2]}", "{}"},
                 ""},
        LineCase{"CutOffValue", "{}\n{\"a\":", {"{}"}, "unexpected EOF"}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace quarn::client
