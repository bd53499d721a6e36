// Answers read in one pass must come out exactly as when their document is
// decoded: the same record, the same error. Each case also says whether the
// one-pass reader takes it or leaves it to the document, so that the plain
// cases really are read in one pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api/apps.h"
#include "api/billing.h"
#include "api/logs.h"
#include "api/releases.h"
#include "api/status.h"

namespace quarn::api {
namespace {

// One text to decode. The name goes into the trace, so a failure in a long table can be found by
// it.
struct Case {
  std::string name;
  std::string text;
  // False does not mean that the text is an error. It only says that the one-pass reader must
  // decline it; whether the document then accepts it is checked by comparing the two results.
  bool direct;  // read in one pass, not left to the document
};

// Decodes the text twice into fresh records, once through json::decode and once through the
// document alone, and compares the outcomes. A third run asks the one-pass reader directly,
// because json::decode does not tell which way it took.
template <class T>
void expectSameAsDocument(const Case& c) {
  SCOPED_TRACE(c.name + ": " + c.text);
  T viaDecode;
  Status decoded = json::decode(c.text, viaDecode);
  T viaDocument;
  Status fromDocument = json::decodeDocument(c.text, viaDocument);
  // A fatal failure leaves only this helper, so the caller's loop still goes on to its next case.
  // The message is built only when the two outcomes differ, which means that exactly one side
  // holds an error, and that is the one it reads.
  ASSERT_EQ(decoded.has_value(), fromDocument.has_value())
      << (decoded ? fromDocument.error().text() : decoded.error().text());
  if (!decoded) {
    // The wording has to match too, so a user sees the same message whichever reader met the bad
    // text first.
    EXPECT_EQ(decoded.error().text(), fromDocument.error().text());
  } else {
    EXPECT_EQ(viaDecode, viaDocument);
    // The text shows what == cannot, such as the sign of a zero.
    EXPECT_EQ(json::encode(viaDecode), json::encode(viaDocument));
  }
  // A record of its own, so that nothing a declined attempt may have written can reach the records
  // compared above.
  T scratch;
  EXPECT_EQ(json::decodeDirectWhole(c.text, scratch), c.direct);
}

TEST(DirectDecode, LogLinesAsTheDocumentReadsThem) {
  // The time cases repeat one clock reading under different offsets, one after the other.
  // 15:41:59.5+02:00 is 13:41:59.5 UTC, but 13:41:59-01:00 is 14:41:59 UTC, so a reader that
  // reused the last second without regard to its zone would be caught. Keep their order when
  // adding cases.
  const Case cases[] = {
      {"Compact",
       R"({"time":"2026-12-15T13:41:59.123Z","instance":"web-1","region":"fra","stream":"stdout","text":"GET / 200"})",
       true},
      {"WhiteSpaceEverywhere",
       " \n{ \"time\" : \"2026-12-15T13:41:59Z\" ,\t\"text\"\r\n:\"x\" } \n", true},
      {"OtherOrderAndMissingMembers", R"({"text":"late","region":"ams"})", true},
      {"NullMembersStayEmpty", R"({"time":null,"instance":null,"text":"t"})", true},
      {"UnknownMembersOfEveryKind",
       R"({"level":"warn","n":-1.5e3,"tags":["a",{"b":[null,true,false]}],"o":{},"e":[],"text":"t"})",
       true},
      {"Escapes",
       R"({"text":"tab\tquote\" slash\/ back\\ nl\n \u00e9 \u20ac \ud83d\ude00 nul\u0000 \u003c\u003e\u0026"})",
       true},
      {"RawUtf8", "{\"text\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"}", true},
      {"ZoneOffset", R"({"time":"2026-12-15T15:41:59.5+02:00"})", true},
      {"SameSecondAsBeforeInAnotherZone", R"({"time":"2026-12-15T13:41:59-01:00"})", true},
      {"SameSecondInUtcAgain", R"({"time":"2026-12-15T13:41:59.000000001Z"})", true},
      {"ManyFractionDigits", R"({"time":"2026-12-15T13:41:59.123456789987z"})", true},
      {"NoFractionDigits", R"({"time":"2026-12-15T13:41:59.Z"})", false},
      {"LowerCaseT", R"({"time":"2026-12-15t13:41:59Z"})", true},
      {"TopLevelNull", "null", true},
      {"EmptyObject", "{}", true},
      // Left to the document.
      {"KeyInAnotherCase", R"({"Text":"folded"})", false},
      {"ExactKeyWinsOverFolded", R"({"TEXT":"folded","text":"exact"})", false},
      {"RepeatedMember", R"({"text":"first","text":"last"})", false},
      {"RepeatedMemberLastNull", R"({"text":"first","text":null})", false},
      {"EscapedKey", R"({"te\u0078t":"x"})", false},
      {"ByteOrderMark", "\xef\xbb\xbf{\"text\":\"x\"}", false},
      {"DeepUnknownMember", "{\"x\":" + std::string(600, '[') + std::string(600, ']') + "}", false},
      {"TinyNumberInUnknownMember", R"({"x":1e-400,"text":"t"})", false},
      // Errors, worded by the document.
      {"Empty", "", false},
      {"OnlySpace", " \n", false},
      {"NotAnObject", "[1,2]", false},
      {"TextIsANumber", R"({"text":42})", false},
      {"BadTime", R"({"time":"yesterday"})", false},
      {"TimeOutOfRange", R"({"time":"2026-02-30T10:00:00Z"})", false},
      {"CutOff", R"({"text":"a)", false},
      {"TrailingText", R"({"text":"a"} x)", false},
      {"TwoValues", R"({"text":"a"}{"text":"b"})", false},
      {"RawControlByte", "{\"text\":\"a\x01z\"}", false},
      {"RawNewlineInString", "{\"text\":\"a\nb\"}", false},
      {"InvalidUtf8", "{\"text\":\"\xc3\x28\"}", false},
      {"OverlongUtf8", "{\"text\":\"\xc0\xaf\"}", false},
      {"EncodedSurrogate", "{\"text\":\"\xed\xa0\x80\"}", false},
      {"AboveUnicode", "{\"text\":\"\xf4\x90\x80\x80\"}", false},
      {"LoneHighSurrogate", R"({"text":"\ud83d"})", false},
      {"LoneLowSurrogate", R"({"text":"\ude00"})", false},
      {"BadEscape", R"({"text":"\q"})", false},
      {"HugeNumberInUnknownMember", R"({"x":1e400})", false},
      {"LeadingZero", R"({"x":01})", false},
      {"TrailingComma", R"({"text":"a",})", false},
      {"MissingColon", R"({"text" "a"})", false},
      {"BadLiteral", R"({"x":tru})", false},
  };
  for (const Case& c : cases)
    expectSameAsDocument<LogLine>(c);
}

// Numbers as the document parser converts them: integers that fit 64 bits
// exactly, larger ones and fractions as the nearest double, never -0 from an
// integer.
TEST(DirectDecode, NumbersAsTheDocumentReadsThem) {
  // The memory member takes exactly the int64_t range: 9223372036854775807 is read in one pass and
  // one more is left to the document. It also declines 1.0 and 1e2, although both are whole
  // numbers. The cpu member is a floating-point number, so integers of any length pass, while
  // 1e400 and 1e-400, which fall outside the range of a double, do not.
  const Case cases[] = {
      {"Plain", R"({"cpu":0.25,"memory":1048576,"release":3})", true},
      {"NegativeZeroInteger", R"({"cpu":-0})", true},
      {"NegativeZeroFraction", R"({"cpu":-0.0})", true},
      {"Exponent", R"({"cpu":1.5E+3})", true},
      {"IntegerAsDouble", R"({"cpu":12345678901234567890})", true},
      {"NegativeIntegerAsDouble", R"({"cpu":-9223372036854775808})", true},
      {"IntegerBeyond64Bits", R"({"cpu":123456789012345678901234567890})", true},
      {"Largest", R"({"memory":9223372036854775807})", true},
      {"Smallest", R"({"memory":-9223372036854775808})", true},
      {"TooLarge", R"({"memory":9223372036854775808})", false},
      {"TooSmall", R"({"memory":-9223372036854775809})", false},
      {"FractionForInteger", R"({"memory":1.0})", false},
      {"ExponentForInteger", R"({"memory":1e2})", false},
      {"TextForNumber", R"({"cpu":"1"})", false},
      {"Overflow", R"({"cpu":1e400})", false},
      {"Underflow", R"({"cpu":1e-400})", false},
      {"BareMinus", R"({"cpu":-})", false},
      {"MissingFractionDigits", R"({"cpu":1.})", false},
  };
  for (const Case& c : cases)
    expectSameAsDocument<Instance>(c);
}

TEST(DirectDecode, NestedRecordsListsAndMapsAsTheDocumentReadsThem) {
  // One text that holds nested records, lists, string maps, a null map value, sizes such as 1gb,
  // durations such as 5m0s, escapes and a time with a fraction. The first case below puts it in a
  // list twice, so a second full release is read straight after the first.
  const std::string release =
      R"({"id":"rel_7","app":"web","version":7,"image":"registry.example/acme/web:7",)"
      R"("config":{"app":"web","org":"acme","build":{"dockerfile":"Dockerfile","args":{"A":"1","B":null}},)"
      R"("command":["node","server.js"],"env":{"LOG_LEVEL":"info","URL":"https://x/?a=1\u0026b=2"},)"
      R"("http":{"port":8080,"force_https":true,"domains":["acme.io"],"check":{"path":"/healthz",)"
      R"("interval":"15s","timeout":"5s","grace_period":"10s"}},"mounts":[{"source":"data",)"
      R"("destination":"/data","initial_size":"1gb"}],"scale":{"count":2,"memory":"256mb"},)"
      R"("deploy":{"strategy":"stop-first","wait_timeout":"5m0s"},"stop":{"signal":"SIGTERM",)"
      R"("timeout":"10s"},"compat":{"fly":false}},"status":"active",)"
      R"("created_at":"2026-12-15T13:41:59.125Z","created_by":"ci \u003cdeploy\u003e"})";
  // Repeated keys are treated differently by place. In a map such as env the keys are data, and a
  // repeat is still read in one pass, even with a null as the later value. In a record, a repeated
  // member such as http sends the whole answer to the document. A bad size or duration deep inside
  // does the same.
  const Case releaseLists[] = {
      {"FullRelease", R"({"releases":[)" + release + "," + release + "]}", true},
      {"NullList", R"({"releases":null})", true},
      {"EmptyList", R"({"releases":[]})", true},
      {"MissingList", "{}", true},
      {"NullElement", R"({"releases":[null,{"version":2}]})", true},
      {"MapWithRepeatedKey",
       R"({"releases":[{"config":{"env":{"A":"x","A":null,"B":"1","B":"2"}}}]})", true},
      {"EmptyConfigParts", R"({"releases":[{"config":{"build":{},"http":{},"env":{}}}]})", true},
      {"RepeatedNestedRecord",
       R"({"releases":[{"config":{"http":{"port":1},"http":{"force_https":true}}}]})", false},
      {"BadSize", R"({"releases":[{"config":{"scale":{"memory":"lots"}}}]})", false},
      {"BadDuration", R"({"releases":[{"config":{"stop":{"timeout":"10 parsecs"}}}]})", false},
      {"MapValueNotText", R"({"releases":[{"config":{"env":{"A":1}}}]})", false},
      {"ListNotAList", R"({"releases":{"version":1}})", false},
  };
  for (const Case& c : releaseLists)
    expectSameAsDocument<ReleaseList>(c);

  // An optional record can be filled, null or an empty object. Both readers have to agree on which
  // of these count as present, for the encoded texts to match as well.
  const Case statuses[] = {
      {"OptionalRecordsPresent",
       R"({"app":{"name":"web","release":3},"release":{"version":3},"instances":[{"id":"i1","cpu":0.5}],)"
       R"("alert":{"state":"down","since":"2026-12-15T13:41:59Z"}})",
       true},
      {"OptionalRecordsNull",
       R"({"app":{"name":"web"},"release":null,"alert":null,"instances":null})", true},
      {"OptionalRecordEmpty", R"({"release":{}})", true},
  };
  for (const Case& c : statuses)
    expectSameAsDocument<AppStatus>(c);

  // For an optional time, null must not be confused with a time that is set, so both forms are
  // compared.
  const Case usages[] = {
      {"OptionalTime", R"({"sealed_until":"2026-12-15T00:00:00Z","gb_hours":12.5,"apps":[]})",
       true},
      {"OptionalTimeNull", R"({"sealed_until":null})", true},
  };
  for (const Case& c : usages)
    expectSameAsDocument<Usage>(c);
}

// A record that already holds values is only ever read through the
// document, which keeps what the text lacks even where the one-pass reader
// would have given up half way.
TEST(DirectDecode, AFilledRecordKeepsWhatTheTextLacks) {
  // Filled before decoding, unlike the fresh records of the other tests, so that any member lost
  // or overwritten shows.
  LogLine line;
  line.region = "old";
  line.text = "kept";
  // The region member appears twice, first as a text and then as null. The null leaves the earlier
  // value alone, so "old" stays. A reader that wrote into the record as it went would already have
  // replaced it with "new" by the time it met the repeat.
  ASSERT_TRUE(json::decode(R"({"region":"new","region":null,"instance":"i"})", line));
  EXPECT_EQ(line.region, "old");
  EXPECT_EQ(line.instance, "i");
  EXPECT_EQ(line.text, "kept");
}

}  // namespace
}  // namespace quarn::api
