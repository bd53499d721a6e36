/*
 * Checks indent, which takes compact or loosely spaced JSON text and lays it out with two spaces
 * per level. Each test compares the whole result, so line breaks and the lack of a final newline
 * count too.
 */
#include "json/indent.h"

#include <gtest/gtest.h>

namespace quarn::json {
namespace {

TEST(Indent, LaysOutNestedMembersTwoSpacesPerLevel) {
  EXPECT_EQ(indent(R"({"a":1,"b":[true,null],"c":{"d":"x"}})"),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"c\": {\n"
            "    \"d\": \"x\"\n"
            "  }\n"
            "}");
}

TEST(Indent, KeepsEmptyObjectsAndArraysOnOneLine) {
  EXPECT_EQ(indent("{}"), "{}");
  EXPECT_EQ(indent("[]"), "[]");
  EXPECT_EQ(indent(R"({"a":[],"b":{}})"), "{\n  \"a\": [],\n  \"b\": {}\n}");
  EXPECT_EQ(indent("[{},[]]"), "[\n  {},\n  []\n]");
}

// Braces, commas and colons inside strings must not start new lines. The escaped quote must not
// end the string, while the quote after the escaped backslash must.
TEST(Indent, LeavesStringContentAlone) {
  EXPECT_EQ(indent(R"({"k,:{":"a\"},[b]: c\\"})"), "{\n  \"k,:{\": \"a\\\"},[b]: c\\\\\"\n}");
}

TEST(Indent, DropsWhiteSpaceBetweenTokens) {
  EXPECT_EQ(indent(" { \"a\" :\n[ 1 , 2 ] , \"b\" : { } } "),
            "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
}

TEST(Indent, LeavesScalarsAsTheyAre) {
  EXPECT_EQ(indent("5"), "5");
  EXPECT_EQ(indent(R"("x")"), R"("x")");
  EXPECT_EQ(indent(""), "");
}

}  // namespace
}  // namespace quarn::json
