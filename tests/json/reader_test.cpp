/*
 * Checks the reading side of the JSON code: parse turns text into a document or an error, member
 * looks up a key, and read converts a member into a typed variable. The helpers doc and readError
 * chain these steps so that a test can start from plain text. Missing and null members are no
 * error anywhere here and leave the target alone, while a value of the wrong type gives a message
 * that names the field.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

namespace quarn::json {
namespace {

// Uses EXPECT because ASSERT can't be used in a function that returns a value. After a failed
// parse the caller gets a JSON null and carries on.
nlohmann::json doc(std::string_view text) {
  auto parsed = parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : nlohmann::json();
}

TEST(Parse, ReadsOneValueSurroundedByWhiteSpace) {
  auto v = parse(" \n{\"a\":[1,2.5,\"x\"]}\t");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)["a"][1], 2.5);
}

// Blank input gives "EOF", input that stops inside a value gives "unexpected EOF". Byte positions
// count from 0: in "{} x" the stray x is at byte 3. 1e400 is valid syntax but too large for a
// double, so it has a message without a position.
TEST(Parse, ReportsWhatWentWrong) {
  struct Case {
    const char* text;
    const char* want;
  };
  for (const Case& c : {
           Case{"", "EOF"},
           Case{" \r\n", "EOF"},
           Case{"{", "unexpected EOF"},
           Case{R"({"a":)", "unexpected EOF"},
           Case{"{]", R"(invalid JSON at byte 1: unexpected "]")"},
           Case{"{} x", R"(invalid JSON at byte 3: unexpected "x")"},
           Case{"[1,]", R"(invalid JSON at byte 3: unexpected "]")"},
           Case{"1e400", "invalid JSON: number overflow parsing '1e400'"},
       }) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().text(), c.want) << c.text;
  }
}

// "Name" also matches when case is ignored, so the exact key has to win whatever the order of the
// keys. A null member and a document that is not an object both give nullptr, just like a missing
// key.
TEST(Member, PrefersTheExactKeyThenIgnoresAsciiCase) {
  auto obj = doc(R"({"Name":"upper","name":"exact","OTHER":"o","nil":null})");
  ASSERT_NE(member(obj, "name"), nullptr);
  EXPECT_EQ(*member(obj, "name"), "exact");
  ASSERT_NE(member(obj, "other"), nullptr);
  EXPECT_EQ(*member(obj, "other"), "o");
  EXPECT_EQ(member(obj, "nil"), nullptr);
  EXPECT_EQ(member(obj, "missing"), nullptr);
  EXPECT_EQ(member(doc("[1]"), "name"), nullptr);
}

// The document's key starts with a capital accented letter and the lookup with the small one. They
// differ outside ASCII, so they don't match.
TEST(Member, FoldsOnlyAsciiLetters) {
  auto obj = doc(R"({"app_domain":"x","\u00c9t\u00e9":"y"})");
  EXPECT_NE(member(obj, "APP_DOMAIN"), nullptr);
  EXPECT_EQ(member(obj, "APP-DOMAIN"), nullptr);
  EXPECT_EQ(member(obj, "\xc3\xa9t\xc3\xa9"), nullptr);
}

TEST(Read, MissingOrNullMemberLeavesTheValue) {
  auto obj = doc(R"({"n":null})");
  std::string s = "kept";
  int64_t i = 7;
  EXPECT_TRUE(read(obj, "n", s));
  EXPECT_TRUE(read(obj, "missing", i));
  EXPECT_EQ(s, "kept");
  EXPECT_EQ(i, 7);
}

// The list and the map start with old entries to show that read replaces the content instead of
// adding to it. A null map value becomes an empty string under its key, and the whole number 3 is
// accepted for a double.
TEST(Read, ReadsEachKind) {
  auto obj = doc(R"({"s":"t\u003c","i":-42,"big":9223372036854775807,"d":3,"f":0.5,"b":true,
                    "t":"2024-02-29T12:00:00+02:00","l":["a","b"],"m":{"z":"1","a":null}})");
  std::string s;
  int64_t i = 0, big = 0;
  double d = 0, f = 0;
  bool b = false;
  Time t;
  std::vector<std::string> l = {"old"};
  std::map<std::string, std::string> m = {{"old", "x"}};
  ASSERT_TRUE(read(obj, "s", s));
  ASSERT_TRUE(read(obj, "i", i));
  ASSERT_TRUE(read(obj, "big", big));
  ASSERT_TRUE(read(obj, "d", d));
  ASSERT_TRUE(read(obj, "f", f));
  ASSERT_TRUE(read(obj, "b", b));
  ASSERT_TRUE(read(obj, "t", t));
  ASSERT_TRUE(read(obj, "l", l));
  ASSERT_TRUE(read(obj, "m", m));
  EXPECT_EQ(s, "t<");
  EXPECT_EQ(i, -42);
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(f, 0.5);
  EXPECT_TRUE(b);
  // 12:00 at +02:00 is 10:00 UTC. The seconds count that UTC instant, and the offset of 7200 is
  // kept beside it.
  EXPECT_EQ(t.unixSeconds, 1709200800);
  EXPECT_EQ(t.offsetSeconds, 7200);
  EXPECT_EQ(l, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"a", ""}, {"z", "1"}}));
}

TEST(Read, NullableListKnowsAnEmptyListFromAMissingOne) {
  auto obj = doc(R"({"empty":[]})");
  Nullable<std::vector<std::string>> empty, missing;
  ASSERT_TRUE(read(obj, "empty", empty));
  ASSERT_TRUE(read(obj, "missing", missing));
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(missing.isNull());
}

// A present 0 fills the optional, while null and a missing key both leave it empty.
TEST(Read, OptionalBecomesPresentOnlyWhenTheMemberIs) {
  auto obj = doc(R"({"zero":0,"nil":null})");
  std::optional<int64_t> zero, nil, missing;
  ASSERT_TRUE(read(obj, "zero", zero));
  ASSERT_TRUE(read(obj, "nil", nil));
  ASSERT_TRUE(read(obj, "missing", missing));
  EXPECT_EQ(zero, 0);
  EXPECT_FALSE(nil);
  EXPECT_FALSE(missing);
}

// The caller must name T, as it can't be deduced. Success returns "no error", which matches none
// of the expected messages, so an accepted value fails the test.
template <class T>
std::string readError(std::string_view json) {
  T out{};
  auto st = read(doc(json), "release", out);
  return st ? "no error" : st.error().text();
}

// An integer target rejects 5.0 although it is a whole number, and rejects 9223372036854775808,
// one more than INT64_MAX. These two messages quote the number, while other mismatches give only
// its kind. Bad elements of a list or map report the container's field name with the element's
// type.
TEST(Read, WrongTypesFailWithTheFieldAndType) {
  EXPECT_EQ(readError<int64_t>(R"({"release":"5"})"),
            R"(json: cannot unmarshal string into field "release" of type integer)");
  EXPECT_EQ(readError<int64_t>(R"({"release":5.0})"),
            R"(json: cannot unmarshal number 5.0 into field "release" of type integer)");
  EXPECT_EQ(
      readError<int64_t>(R"({"release":9223372036854775808})"),
      R"(json: cannot unmarshal number 9223372036854775808 into field "release" of type integer)");
  EXPECT_EQ(readError<std::string>(R"({"release":1})"),
            R"(json: cannot unmarshal number into field "release" of type string)");
  EXPECT_EQ(readError<double>(R"({"release":true})"),
            R"(json: cannot unmarshal boolean into field "release" of type number)");
  EXPECT_EQ(readError<bool>(R"({"release":"true"})"),
            R"(json: cannot unmarshal string into field "release" of type boolean)");
  EXPECT_EQ(readError<Time>(R"({"release":1})"),
            R"(json: cannot unmarshal number into field "release" of type time)");
  EXPECT_EQ(readError<std::vector<std::string>>(R"({"release":{}})"),
            R"(json: cannot unmarshal object into field "release" of type list)");
  EXPECT_EQ(readError<std::vector<std::string>>(R"({"release":["a",2]})"),
            R"(json: cannot unmarshal number into field "release" of type string)");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // template arguments.
  EXPECT_EQ((readError<std::map<std::string, std::string>>(R"({"release":["a"]})")),
            R"(json: cannot unmarshal array into field "release" of type map)");
  EXPECT_EQ((readError<std::map<std::string, std::string>>(R"({"release":{"a":1}})")),
            R"(json: cannot unmarshal number into field "release" of type string)");
}

TEST(Read, BadTimeTextNamesTheField) {
  EXPECT_EQ(readError<Time>(R"({"release":"yesterday"})"),
            R"(json: field "release": parsing time "yesterday": not an RFC 3339 date)");
}

// The magnitude of INT64_MIN is one more than INT64_MAX, so a reader that parsed the digits first
// and negated afterwards would overflow.
TEST(Read, SmallestIntegerFits) {
  int64_t v = 0;
  ASSERT_TRUE(read(doc(R"({"v":-9223372036854775808})"), "v", v));
  EXPECT_EQ(v, INT64_MIN);
}

}  // namespace
}  // namespace quarn::json
