/*
 * Pins the exact text the CLI helpers print: aligned tables, escaped control characters, local
 * times, indented JSON and the --json flag. Output lands in in-memory sinks, and the table, escape
 * and JSON checks compare whole strings, so one changed space or line feed fails them.
 * CountingOutput replaces the plain string sink where the number of writes or a failing sink
 * matters. The zone test changes the process-wide TZ variable, so its fixture saves the old value
 * first and puts it back afterwards.
 */
#include "cli/output.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "api/alerts.h"
#include "api/apps.h"
#include "json/codec.h"
#include "sys/set_env.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

struct TableCase {
  std::string name;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::string want;
};

TEST(PrintTableTest, AlignsColumns) {
  std::vector<TableCase> cases = {
      {"header only", {"APP", "STATE"}, {}, "APP  STATE\n"},
      {"cells pad to the widest plus two",
       {"NAME", "RELEASE", "CREATED"},
       {{"web", "12", "2026-12-15 15:41"}, {"worker", "3", "-"}},
       "NAME    RELEASE  CREATED\n"
       "web     12       2026-12-15 15:41\n"
       "worker  3        -\n"},
      {"a wide cell widens the header too",
       {"ID", "X"},
       {{"a-very-long-id", "1"}},
       "ID              X\na-very-long-id  1\n"},
      {"an empty middle cell becomes spaces",
       {"A", "B", "C"},
       {{"1", "", "3"}, {"", "", ""}},
       "A  B  C\n1     3\n      \n"},
      {"widths count code points, not bytes",
       {"NAME", "N"},
       {{"éàü", "1"}, {"日本", "2"}},
       "NAME  N\néàü   1\n日本    2\n"},
      {"the last cell is never padded",
       {"A", "LONG HEADER"},
       {{"x", "y"}},
       "A  LONG HEADER\nx  y\n"},
      {"a shorter line starts a new column block",
       {"A", "B", "C"},
       {{"wide-cell", "b"}, {"x", "y", "z"}},
       "A          B  C\nwide-cell  b\nx          y  z\n"},
  };
  for (const TableCase& c : cases) {
    sys::StringOutput out;
    // A column is as wide as its widest cell plus two: "worker" has 6 characters, so "web" is
    // followed by five spaces to reach 8. "éàü" counts as 3 although it takes six bytes, so under
    // "NAME" (4 + 2 = 6) it gets three spaces. The last cell ends the line unpadded, which is why
    // the row of three empty cells prints as six spaces, three for each of the first two columns.
    printTable(out, c.header, c.rows);
    EXPECT_EQ(out.str(), c.want) << c.name;
  }
}

TEST(EscapeControlsTest, ShowsWhatATerminalWouldObey) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"escape sequence", "\x1b[2Jred", "\\x1b[2Jred"},
      {"title change ended by a bell", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"carriage return", "ok\rfake", "ok\\x0dfake"},
      {"nul, backspace and delete", std::string("a\0b\bc\x7f", 6), "a\\x00b\\x08c\\x7f"},
      {"tab and line feed stay", "a\tb\nc", "a\tb\nc"},
      {"a C1 control sequence introducer",
       "\xc2\x9b"
       "31m",
       "\\u009b31m"},
      {"a byte that is not UTF-8", "caf\xe9 \x9b", "caf\\xe9 \\x9b"},
      {"printable text stays", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 \\x1b \xc2\xa0",
       "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 \\x1b \xc2\xa0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeControls(c.in), c.want) << c.name;
    // Shown text has nothing left to escape.
    EXPECT_EQ(escapeControls(c.want), c.want) << c.name;
  }
}

TEST(PrintTableTest, ShowsControlCharactersAndAlignsWhatIsShown) {
  sys::StringOutput out;
  // Escaping has to come before measuring. The first name is 7 bytes raw but 10 characters once
  // ESC shows as \x1b, so the column is 12 wide and "NAME" gets eight spaces.
  printTable(out, {"NAME", "STATE"}, {{"web\x1b[1m", "ok\r"}, {"api", "up"}});
  EXPECT_EQ(out.str(),
            "NAME        STATE\n"
            "web\\x1b[1m  ok\\x0d\n"
            "api         up\n");
}

// Counts the writes reaching it; can be told to fail them all.
class CountingOutput final : public sys::Output {
 public:
  int writes = 0;
  std::string text;
  bool broken = false;

  void write(std::string_view piece) override {
    // Counted before the broken check, so a refused write still shows up in the count while its
    // text is dropped.
    ++writes;
    if (!broken) text += piece;
  }
  // True from the start when broken is set, even before a write. write() returns nothing, so a
  // caller learns of a failure here.
  bool failed() const override { return broken; }
};

TEST(PrintTableTest, WritesOnceAtTheEnd) {
  CountingOutput out;
  printTable(out, {"A", "B"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}});
  // Four lines arrive as one piece; printing line by line would count 4.
  EXPECT_EQ(out.writes, 1);
  EXPECT_EQ(out.text, "A  B\n1  2\n3  4\n5  6\n");
}

class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The value is copied because a later change to the environment may invalidate the pointer
    // from getenv. An empty optional means TZ was unset, which differs from set but empty, so
    // TearDown can restore either state.
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) {
      quarn::testing::setEnv("TZ", saved_->c_str());
    } else {
      quarn::testing::unsetEnv("TZ");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(LocalZone, FmtTimeUsesTheLocalZone) {
  // The 59 seconds are cut off, not rounded up to 13:42.
  auto t = parseRFC3339("2026-12-15T13:41:59Z");
  ASSERT_TRUE(t);
  quarn::testing::setEnv("TZ", "UTC0");
  EXPECT_EQ(fmtTime(*t), "2026-12-15 13:41");
  // POSIX offsets give what is added to local time to reach UTC, so a minus sign lies east: 13:41
  // becomes 15:41, and YST11 gives 02:41.
  quarn::testing::setEnv("TZ", "XST-2");  // two hours east of UTC
  EXPECT_EQ(fmtTime(*t), "2026-12-15 15:41");
  quarn::testing::setEnv("TZ", "YST11");  // eleven hours west
  EXPECT_EQ(fmtTime(*t), "2026-12-15 02:41");
  // 03:04 at +05:00 is 22:04 UTC on the day before, which here also moves the month and the year.
  auto early = parseRFC3339("2026-01-01T03:04:00+05:00");
  ASSERT_TRUE(early);
  quarn::testing::setEnv("TZ", "UTC0");
  EXPECT_EQ(fmtTime(*early), "2025-12-31 22:04");
}

TEST(FmtTimeTest, AnAbsentTimeIsADash) {
  EXPECT_EQ(fmtTime(Time{}), "-");
  api::App app;
  // The answer lacks created_at, so the field keeps its default value and prints like Time{}.
  ASSERT_TRUE(json::decode(R"({"name":"web"})", app));
  EXPECT_EQ(fmtTime(app.createdAt), "-");
}

TEST(PrintJSONTest, IndentsTheDecodedAnswer) {
  struct Case {
    std::string answer, printed;
  };
  std::vector<Case> cases = {
      {R"({"apps":[]})", "{\n  \"apps\": []\n}\n"},
      {R"({})", "{\n  \"apps\": null\n}\n"},
      {R"({"apps":[{"name":"a<b>&c","id":"1","org":"o","hostname":"h","created_at":"2026-12-15T13:41:00Z","extra":1}]})",
       "{\n"
       "  \"apps\": [\n"
       "    {\n"
       "      \"id\": \"1\",\n"
       "      \"name\": \"a\\u003cb\\u003e\\u0026c\",\n"
       "      \"org\": \"o\",\n"
       "      \"hostname\": \"h\",\n"
       "      \"created_at\": \"2026-12-15T13:41:00Z\"\n"
       "    }\n"
       "  ]\n"
       "}\n"},
  };
  for (const Case& c : cases) {
    api::AppList list;
    ASSERT_TRUE(json::decode(c.answer, list)) << c.answer;
    sys::StringOutput out;
    ASSERT_TRUE(printJSON(out, list));
    EXPECT_EQ(out.str(), c.printed) << c.answer;
  }
}

TEST(PrintJSONTest, ReportsAFailedWrite) {
  CountingOutput out;
  out.broken = true;
  EXPECT_FALSE(printJSON(out, api::AlertChannels{}));
}

TEST(JSONFlagTest, RegistersAPlainBooleanFlag) {
  cmdline::Command root("quarn", "root");
  auto& cmd = root.addCommand(std::make_unique<cmdline::Command>("list", "List"));
  bool asJson = false;
  // The flag writes through this pointer while the command line is parsed, so asJson has to
  // outlive execute().
  addJSONFlag(cmd, &asJson);
  cmd.run = [](cmdline::Command&, const std::vector<std::string>&) -> Status { return {}; };
  sys::StringOutput out;
  root.setStreams(nullptr, &out, &out);
  sys::Context ctx;
  ASSERT_TRUE(root.execute(ctx, {"list", "--json"}));
  EXPECT_TRUE(asJson);
  EXPECT_NE(cmd.help().find("      --json   Print the API answer as JSON\n"), std::string::npos)
      << cmd.help();
}

}  // namespace
}  // namespace quarn::cli
