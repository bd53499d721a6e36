// Records described by field lists, written and read through encode/decode.
#include "json/fields.h"

#include <gtest/gtest.h>

#include "json/indent.h"

namespace fixture {

using quarn::Status;
using quarn::Time;
using quarn::json::field;
using quarn::json::Omit;

// Nested record that appears in Sample directly, inside a list and inside an optional. Its name
// has no omit rule, so it is written even when empty, while n disappears when it is 0: a default
// Inner encodes as {"name":""}.
struct Inner {
  std::string name;
  int64_t n = 0;
  // Sample's defaulted comparison needs this one, because it compares inner, items and child by
  // value.
  friend bool operator==(const Inner&, const Inner&) = default;
};

// The type_identity argument carries the record type without needing an object. Because Inner is
// its template argument, an unqualified call can find this overload through argument-dependent
// lookup, so it must stay in the same namespace as Inner.
constexpr auto jsonFields(std::type_identity<Inner>) {
  return std::tuple{field("name", &Inner::name), field("n", &Inner::n, Omit::Empty)};
}

struct Sample {
  std::string text;
  int64_t count = 0;
  double ratio = 0;
  bool flag = false;
  // A default Time is the start of year 1, not the Unix epoch.
  Time at;
  Inner inner;
  // Keeps null apart from an empty list: a default value encodes as null, an assigned empty vector
  // as [].
  quarn::json::Nullable<std::vector<Inner>> items;
  std::optional<Inner> child;
  std::string note;
  int64_t size = 0;
  bool on = false;
  std::vector<std::string> tags;
  std::map<std::string, std::string> labels;
  std::optional<int64_t> limit;
  std::optional<std::string> hint;
  Time seen;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// The order of this tuple is the order of the keys in the output, and the expected texts below
// depend on it. The omit rules differ in what they drop: Empty drops "", 0, false and empty
// containers, Absent drops only an optional without a value, and Zero drops a default Time. The
// first eight members have no rule and are written in every case.
constexpr auto jsonFields(std::type_identity<Sample>) {
  return std::tuple{field("text", &Sample::text),
                    field("count", &Sample::count),
                    field("ratio", &Sample::ratio),
                    field("flag", &Sample::flag),
                    field("at", &Sample::at),
                    field("inner", &Sample::inner),
                    field("items", &Sample::items),
                    field("child", &Sample::child),
                    field("note", &Sample::note, Omit::Empty),
                    field("size", &Sample::size, Omit::Empty),
                    field("on", &Sample::on, Omit::Empty),
                    field("tags", &Sample::tags, Omit::Empty),
                    field("labels", &Sample::labels, Omit::Empty),
                    field("limit", &Sample::limit, Omit::Absent),
                    field("hint", &Sample::hint, Omit::Absent),
                    field("seen", &Sample::seen, Omit::Zero)};
}

// Both forwarders live in the records' namespace so that argument-dependent lookup can find them
// for Sample and Inner. The Described constraint keeps them from matching types that have no field
// list.
template <quarn::json::Described T>
void encodeJSON(quarn::json::Writer& w, const T& r) {
  quarn::json::encodeFields(w, r);
}

template <quarn::json::Described T>
Status decodeJSON(const nlohmann::json& obj, T& r) {
  return quarn::json::decodeFields(obj, r);
}

}  // namespace fixture

namespace quarn::json {
namespace {

using fixture::Inner;
using fixture::Sample;

// The rule for n applies inside the nested record too, so inner comes out with its name alone,
// while the unset list and optional are written as null.
TEST(Fields, EmptyRecordWritesOnlyUnmarkedMembers) {
  EXPECT_EQ(encode(Sample{}),
            R"({"text":"","count":0,"ratio":0,"flag":false,"at":"0001-01-01T00:00:00Z",)"
            R"("inner":{"name":""},"items":null,"child":null})");
}

// Values that look empty are set on purpose. limit holds 0 and hint holds "", yet both are written
// because Absent tests presence, not content. The list element {"a", 0} still loses its n, and
// labels come out as a then b because std::map sorts its keys.
TEST(Fields, WritesPresentValuesInFieldOrder) {
  Sample s;
  s.text = "t";
  s.count = 3;
  s.ratio = 0.5;
  s.flag = true;
  s.inner = {"in", 2};
  s.items = {Inner{"a", 0}};
  s.child = Inner{};
  s.note = "n";
  s.size = -1;
  s.on = true;
  s.tags = {"x"};
  s.labels = {{"b", "2"}, {"a", "1"}};
  s.limit = 0;
  s.hint = "";
  // Second 0 is 1970-01-01, which differs from the default Time, so the Zero rule keeps it.
  s.seen.unixSeconds = 0;
  EXPECT_EQ(encode(s),
            R"({"text":"t","count":3,"ratio":0.5,"flag":true,"at":"0001-01-01T00:00:00Z",)"
            R"("inner":{"name":"in","n":2},"items":[{"name":"a"}],"child":{"name":""},)"
            R"("note":"n","size":-1,"on":true,"tags":["x"],"labels":{"a":"1","b":"2"},)"
            R"("limit":0,"hint":"","seen":"1970-01-01T00:00:00Z"})");
}

TEST(Fields, PresentEmptyListIsWrittenAsEmptyArray) {
  Sample s;
  s.items = std::vector<Inner>{};
  EXPECT_NE(encode(s).find(R"("items":[])"), std::string::npos) << encode(s);
}

// Comparing bytes works only because the text is already in the writer's form: members in field
// order, no white space, and no marked member with a value its rule would drop. It also shows that
// the +02:00 offset and the half second survive, and that items stays [] instead of turning into
// null.
TEST(Fields, DecodeThenEncodeKeepsEveryKnownMember) {
  const std::string text =
      R"({"text":"t","count":3,"ratio":0.5,"flag":true,"at":"2024-02-29T12:00:00.5+02:00",)"
      R"("inner":{"name":"in","n":2},"items":[],"child":{"name":"c"},"note":"n","size":4,)"
      R"("on":true,"tags":["x","y"],"labels":{"a":"1"},"limit":0,"hint":"",)"
      R"("seen":"2026-01-01T00:00:00Z"})";
  Sample s;
  ASSERT_TRUE(decode(text, s));
  EXPECT_EQ(encode(s), text);
}

// The unknown member holds an array with an object in it, so skipping must cover a whole nested
// value. Case is ignored at the inner level as well.
TEST(Fields, DecodeMatchesKeysWithoutCaseAndIgnoresUnknownOnes) {
  Sample s;
  auto st = decode(R"({"TEXT":"a","Count":2,"Inner":{"NAME":"i"},"extra":[1,{"x":2}]})", s);
  ASSERT_TRUE(st) << st.error().text();
  EXPECT_EQ(s.text, "a");
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.inner.name, "i");
}

TEST(Fields, MissingMembersReadAsEmpty) {
  Sample s;
  ASSERT_TRUE(decode(R"({"text":"only"})", s));
  Sample want;
  want.text = "only";
  EXPECT_EQ(s, want);
  EXPECT_TRUE(s.items.isNull());
  EXPECT_FALSE(s.child);
  EXPECT_TRUE(s.seen.isZero());
}

// A top-level null counts as success and leaves the record as it was, so a caller can't take
// success as proof that anything was filled in.
TEST(Fields, NullTextChangesNothing) {
  Sample s;
  s.text = "kept";
  ASSERT_TRUE(decode("null", s));
  EXPECT_EQ(s.text, "kept");
}

// Errors name the innermost field, not a path: a bad n inside inner reports "n". A list element
// that is not an object has no field of its own, so it reports the list's name with the element's
// type, as in "items" of type object. A wrong top-level value names no field.
TEST(Fields, DecodeErrors) {
  struct Case {
    const char* text;
    const char* want;
  };
  for (const Case& c : {
           Case{"", "EOF"},
           Case{"[]", "json: cannot unmarshal array into value of type object"},
           Case{R"({"count":"3"})",
                R"(json: cannot unmarshal string into field "count" of type integer)"},
           Case{R"({"inner":[]})",
                R"(json: cannot unmarshal array into field "inner" of type object)"},
           Case{R"({"inner":{"n":true}})",
                R"(json: cannot unmarshal boolean into field "n" of type integer)"},
           Case{R"({"items":[{"name":1}]})",
                R"(json: cannot unmarshal number into field "name" of type string)"},
           Case{R"({"items":["a"]})",
                R"(json: cannot unmarshal string into field "items" of type object)"},
       }) {
    Sample s;
    auto st = decode(c.text, s);
    // Has to stop the test here, since the next line reads error(), which exists only on failure.
    ASSERT_FALSE(st) << c.text;
    EXPECT_EQ(st.error().text(), c.want) << c.text;
  }
}

// Runs the encoder's compact output through indent, so omitted members leave no gap: tags follows
// child directly because note, size and on are empty.
TEST(Fields, IndentedEncodingIsThePrintedLayout) {
  Sample s;
  s.items = std::vector<Inner>{};
  s.tags = {"x"};
  EXPECT_EQ(indent(encode(s)),
            "{\n"
            "  \"text\": \"\",\n"
            "  \"count\": 0,\n"
            "  \"ratio\": 0,\n"
            "  \"flag\": false,\n"
            "  \"at\": \"0001-01-01T00:00:00Z\",\n"
            "  \"inner\": {\n"
            "    \"name\": \"\"\n"
            "  },\n"
            "  \"items\": [],\n"
            "  \"child\": null,\n"
            "  \"tags\": [\n"
            "    \"x\"\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace quarn::json
