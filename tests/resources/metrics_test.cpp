/*
 * Checks what `quarn metrics` prints, first through the helpers fineMemory, peakShare and
 * coverage, then through whole runs of the command. A run test sets a JSON answer for one method
 * and path on the local test server, calls run() with the arguments, and compares the exit status,
 * standard output and standard error with fixed text. Status 2 stands for a wrong call, status 1
 * for a failure after the arguments were accepted. Settings in fx and answers on the server are
 * read during the run, so they must be in place before run() is called.
 */
#include "cli/metrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "case_name.h"
#include "resources/resources_fixture.h"

namespace quarn::cli {
namespace {

using quarn::testing::ResourcesTest;
using quarn::testing::UsageCase;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// The texts say MB, but the unit behind them is this one, 1048576 bytes, not a million.
constexpr int64_t kMiB = 1024 * 1024;

// The number of digits is chosen from the byte count before rounding. That is why 10 MiB less one
// byte keeps its decimal and prints 10.0MB, while 10 MiB itself prints 10MB.
TEST(FineMemory, OneDecimalUnderTenMebibytesWholeOnesOtherwise) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  for (const Case& c : {
           // Zero has no decimal, so that it differs from a tiny use, which prints 0.0MB. From 10
           // MiB on the fraction is cut off: one byte short of 11 MiB is still 10MB. Negative
           // counts round down, so -1 byte gives -1MB.
           Case{0, "0MB"},
           Case{1, "0.0MB"},
           Case{524288, "0.5MB"},
           Case{kMiB / 4, "0.2MB"},      // 0.25 is a tie: to the even digit
           Case{3 * kMiB / 4, "0.8MB"},  // 0.75 as well
           Case{3 * kMiB, "3.0MB"},
           Case{10 * kMiB - 1, "10.0MB"},
           Case{10 * kMiB, "10MB"},
           Case{10 * kMiB + kMiB - 1, "10MB"},
           Case{1536 * kMiB, "1536MB"},
           Case{-1, "-1MB"},
       }) {
    EXPECT_EQ(fineMemory(c.bytes), c.text) << c.bytes;
  }
}

// A use above zero but below one percent must not look like none: 3 of 512 MiB is 0.58 percent and
// prints <1%. A share may pass 100, as 640 of 512 MiB gives 125%. A limit of zero or less means
// there is nothing to compare with, and a dash is printed.
TEST(PeakShare, WholePercentOfTheLimit) {
  struct Case {
    int64_t peak;
    int64_t limit;
    const char* text;
  };
  for (const Case& c : {
           Case{3 * kMiB, 512 * kMiB, "<1%"},
           Case{1, 512 * kMiB, "<1%"},
           Case{0, 512 * kMiB, "0%"},
           Case{100, 10000, "1%"},  // exactly one percent is not below it
           Case{199, 10000, "1%"},  // rounded toward zero
           Case{512 * kMiB, 512 * kMiB, "100%"},
           Case{640 * kMiB, 512 * kMiB, "125%"},
           Case{512 * kMiB, 0, "-"},
           Case{512 * kMiB, -1, "-"},
           // Far beyond 64 bits once multiplied by 100.
           Case{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), "100%"},
       }) {
    EXPECT_EQ(peakShare(c.peak, c.limit), c.text) << c.peak << " of " << c.limit;
  }
}

// A window counts as full when at most ten minutes of it are missing: 23h 50min of 24h is full,
// 23h 49min is not. Shorter histories show their two largest units from one day on, whole hours
// below a day and whole minutes below an hour, each cut off and not rounded.
TEST(Coverage, HistorySpanAgainstTheWindow) {
  const Time now = Time::fromUnixNanos(1'800'000'000'000'000'000);
  // Gives the start of a history that is `span` long at `now`. A negative span puts the start
  // after `now`, as when two clocks disagree.
  auto ago = [&](std::chrono::nanoseconds span) {
    return Time::fromUnixNanos(now.unixNanos() - span.count());
  };
  struct Case {
    const char* window;
    std::chrono::nanoseconds span;
    const char* text;
  };
  // The slack is the same for long windows: 14 days less 11 minutes falls just outside it and
  // gives 13d 23h. A start 2min 30s in the future is cut toward zero to -2m. Windows that cannot
  // be read as a length, here "1y" and "", claim no gap and give full even for one minute of
  // history.
  for (const Case& c : {
           Case{"24h", 23h + 51min, "full"},
           Case{"24h", 23h + 50min, "full"},
           Case{"24h", 23h + 49min, "23h only"},
           Case{"24h", 48h, "full"},
           Case{"30d", 9 * 24h + 5h + 40min, "9d 5h only"},
           Case{"14d", 24h, "1d 0h only"},
           Case{"14d", 14 * 24h - 11min, "13d 23h only"},
           Case{"7d", 59min + 59s, "59m only"},
           Case{"7d", 30s, "0m only"},
           Case{"7d", 1h, "1h only"},
           Case{"24h", -(2min + 30s), "-2m only"},
           Case{"1y", 1min, "full"},
           Case{"", 1min, "full"},
       }) {
    EXPECT_EQ(coverage(now, ago(c.span), c.window), c.text) << c.window << " " << c.span.count();
  }
}

// A start long before what 64 bits of nanoseconds reach still counts as a
// long history, not as an overflowed negative one.
TEST(Coverage, StartsOutsideTheNanosecondRangeSaturate) {
  const Time now = Time::fromUnixNanos(1'800'000'000'000'000'000);
  Time ancient;
  // About 950 years before 1970, while 64 bits of nanoseconds reach about 292 years. It is set
  // through the seconds field because fromUnixNanos could not express it.
  ancient.unixSeconds = -30'000'000'000;
  EXPECT_EQ(coverage(now, ancient, "30d"), "full");
}

// Joins the folder and server of ResourcesTest with one wrong call per test.
class MetricsUsage : public ResourcesTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(MetricsUsage, IsReportedBeforeAnythingElse) {
  // With no settings left, a command that looked for them first would fail with another message
  // and with status 1.
  fx.vars.clear();
  auto r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(server.requests().empty());
}

// The last case depends on the empty working folder: a quarn.toml there would supply the app. The
// second gives an app, so the unknown flag is the only thing wrong with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetricsUsage,
    ::testing::Values(
        UsageCase{{"metrics", "web"},
                  "Error: unknown command \"web\" for \"quarn metrics\"\n"
                  "Run 'quarn metrics --help' for usage.\n"},
        UsageCase{{"metrics", "-a", "web", "--window", "7d"},
                  "Error: unknown flag: --window\n"
                  "Run 'quarn metrics --help' for usage.\n"},
        UsageCase{{"metrics"},
                  "Error: no app given. Pass -a <app> or run in a directory that has quarn.toml\n"
                  "Run 'quarn metrics --help' for usage.\n"}),
    quarn::testing::ArgsCase());

using MetricsCmd = ResourcesTest;

// Asked-for help is a success and goes to standard output. The whole text is compared, so a new
// flag or a changed description has to be entered here too.
TEST_F(MetricsCmd, HelpShowsTheLongText) {
  auto r = run({"metrics", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Shows the average and peak memory use per instance over the last 24 hours, 7, 14\n"
            "and 30 days, against the memory limit in [scale]. Memory is what the instance\n"
            "uses without the page cache, as docker stats shows it. quarnd keeps 30 days.\n"
            "\n"
            "Usage:\n"
            "  quarn metrics [flags]\n"
            "\n"
            "Flags:\n"
            "  -a, --app string      App name. Default: the app in quarn.toml\n"
            "      --config string   Config file to read the app name from. Default: "
            "quarn.toml\n"
            "  -h, --help            help for metrics\n"
            "      --json            Print the API answer as JSON\n");
}

// The clock of the fixture stands at 2027-01-15T08:00:00Z; local time is two
// hours ahead.
TEST_F(MetricsCmd, ReportShowsEveryWindowInTheOrderOfTheAnswer) {
  // Each window shows another case. With the clock at 08:00, the 24h history is 23h 51min long and
  // counts as full, the 7d one is 23h 59min long and gives 23h only. The 14d window has zero
  // figures and no "from", so it has no data. The 30d window lacks "peak_at", which leaves a dash
  // in that column alone.
  server.answerJSON(
      "GET", "/v1/apps/web/metrics", 200,
      R"({"app":"web","memory_limit":536870912,"count":2,"memory":[)"
      R"({"window":"24h","average":524288,"peak":3145728,"peak_at":"2027-01-15T03:05:00Z",)"
      R"("from":"2027-01-14T08:09:00Z"},)"
      R"({"window":"7d","average":268435456,"peak":671088640,"peak_at":"2027-01-10T22:00:00Z",)"
      R"("from":"2027-01-14T08:01:00Z"},)"
      R"({"window":"14d","average":0,"peak":0},)"
      R"({"window":"30d","average":10485760,"peak":536870912,"from":"2027-01-06T02:20:00Z"}]})");
  auto r = run({"metrics", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The peak of 22:00 UTC on the 10th falls on the 11th in local time, so the date must be
  // converted together with the hour.
  EXPECT_EQ(r.out,
            "Memory per instance of web. Limit 512mb, 2 instances.\n"
            "\n"
            "WINDOW  AVERAGE  PEAK   PEAK OF LIMIT  PEAK AT           HISTORY\n"
            "24h     0.5MB    3.0MB  <1%            2027-01-15 05:05  full\n"
            "7d      256MB    640MB  125%           2027-01-11 00:00  23h only\n"
            "14d     -        -      -              -                 no data\n"
            "30d     10MB     512MB  100%           -                 9d 5h only\n");
  EXPECT_EQ(r.err, "");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/metrics");
}

// A limit and count of zero replace the limit in the header and leave the share empty, but
// recorded use is still shown. The 7d history starts exactly seven days before the clock, hence
// full.
TEST_F(MetricsCmd, WithoutLiveReleaseThereIsNoShareOfTheLimit) {
  server.answerJSON("GET", "/v1/apps/web/metrics", 200,
                    R"({"app":"web","memory_limit":0,"count":0,"memory":[)"
                    R"({"window":"24h","average":0,"peak":0},)"
                    R"({"window":"7d","average":1048576,"peak":2097152,)"
                    R"("from":"2027-01-08T08:00:00Z"}]})");
  auto r = run({"metrics", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Memory per instance of web. No live release.\n"
            "\n"
            "WINDOW  AVERAGE  PEAK   PEAK OF LIMIT  PEAK AT  HISTORY\n"
            "24h     -        -      -              -        no data\n"
            "7d      1.0MB    2.0MB  -              -        full\n");
}

// `name` becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores. `header` includes its line end.
struct NoHistoryCase {
  std::string name;
  std::string answer;
  std::string header;
};

class MetricsNoHistory : public ResourcesTest,
                         public ::testing::WithParamInterface<NoHistoryCase> {};

// Without a single window that has data there is no table at all.
TEST_P(MetricsNoHistory, PrintsTheHeaderAndOneLine) {
  server.answerJSON("GET", "/v1/apps/web/metrics", 200, GetParam().answer);
  auto r = run({"metrics", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The header already ends its line, so the leading line break here makes the blank line between
  // the two.
  EXPECT_EQ(r.out, GetParam().header +
                       "\nNo memory history yet. quarnd records it while instances run; look "
                       "again in a few minutes.\n");
}

// A "peak_at" alone does not make a window count as having data. A missing list is treated like an
// empty one, and a missing limit and count like zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetricsNoHistory,
    ::testing::Values(
        // "instances" for one instance too; 1.5 GiB in its canonical text.
        NoHistoryCase{"FourEmptyWindows",
                      R"({"app":"web","memory_limit":1610612736,"count":1,"memory":[)"
                      R"({"window":"24h","average":0,"peak":0,"peak_at":"2027-01-15T03:05:00Z"},)"
                      R"({"window":"7d","average":0,"peak":0},)"
                      R"({"window":"14d","average":0,"peak":0},)"
                      R"({"window":"30d","average":0,"peak":0}]})",
                      "Memory per instance of web. Limit 1536mb, 1 instances.\n"},
        NoHistoryCase{"EmptyList",
                      R"({"app":"web","memory_limit":1073741824,"count":3,)"
                      R"("memory":[]})",
                      "Memory per instance of web. Limit 1gb, 3 instances.\n"},
        NoHistoryCase{"MissingList", R"({"app":"web"})",
                      "Memory per instance of web. No live release.\n"}),
    [](const auto& c) { return c.param.name; });

// The output is written anew from the fields the client knows: "sampled" is dropped, and the times
// that the 7d window lacks are left out, not printed as empty. Byte counts and UTC times stay as
// the API sent them.
TEST_F(MetricsCmd, JsonPrintsTheAnswerOnly) {
  server.answerJSON("GET", "/v1/apps/web/metrics", 200,
                    R"({"app":"web","memory_limit":536870912,"count":2,"memory":[)"
                    R"({"window":"24h","average":524288,"peak":3145728,)"
                    R"("peak_at":"2027-01-15T03:05:00Z","from":"2027-01-14T08:09:00Z"},)"
                    R"({"window":"7d","average":0,"peak":0}],"sampled":true})");
  auto r = run({"metrics", "-a", "web", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"app\": \"web\",\n"
            "  \"memory_limit\": 536870912,\n"
            "  \"count\": 2,\n"
            "  \"memory\": [\n"
            "    {\n"
            "      \"window\": \"24h\",\n"
            "      \"average\": 524288,\n"
            "      \"peak\": 3145728,\n"
            "      \"peak_at\": \"2027-01-15T03:05:00Z\",\n"
            "      \"from\": \"2027-01-14T08:09:00Z\"\n"
            "    },\n"
            "    {\n"
            "      \"window\": \"7d\",\n"
            "      \"average\": 0,\n"
            "      \"peak\": 0\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// The app comes from quarn.toml in the working folder, as the requested path shows. The error line
// takes the "detail" of the answer, not its "title", and the single GET shows that a 503 is not
// tried again.
TEST_F(MetricsCmd, AppOfTheConfigFileAndApiErrors) {
  fx.dir.write("quarn.toml", "app = \"shop\"\n");
  server.answerJSON("GET", "/v1/apps/shop/metrics", 503,
                    R"({"title":"Service Unavailable","detail":"metrics are not collected yet"})");
  auto r = run({"metrics"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: metrics are not collected yet (HTTP 503)\n");
  EXPECT_EQ(requestsWith("GET"), 1u);
}

// The call itself is correct here, so missing settings give status 1 and not the status 2 of a
// usage error.
TEST_F(MetricsCmd, MissingSettingsAreReportedAfterTheApp) {
  fx.vars.clear();
  auto r = run({"metrics", "-a", "web"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("Error: no API URL is set"));
}

}  // namespace
}  // namespace quarn::cli
