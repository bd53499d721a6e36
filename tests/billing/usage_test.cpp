/*
 * Checks `quarn billing usage`: how the month is validated and passed on, whose usage is asked
 * for, and the exact report made from the answer. answerUsage wraps the members a test cares about
 * in a fixed record, run drives the command, and the output is compared as a whole. The price and
 * the estimate are fixed texts in that record, and the reports repeat them whatever the hours are,
 * so the client must print the server's figures and not work out its own. The hours above the
 * allowance are the client's own sum.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "billing/billing_fixture.h"
#include "case_name.h"

namespace quarn::cli {
namespace {

using quarn::testing::BillingTest;
using ::testing::ElementsAre;

class BillingUsage : public BillingTest {
 protected:
  // A usage answer for acme; `extra` holds the members that vary, each
  // followed by a comma.
  void answerUsage(const std::string& extra) {
    // The pieces have to join into one valid object: `extra` sits between the org member and the
    // allowance, so without its last comma the body is no longer JSON. The path is scripted
    // without a query, and a request with ?month=2026-12 still gets this answer.
    server.answerJSON("GET", "/v1/orgs/acme/usage", 200,
                      R"({"org":"acme",)" + extra +
                          R"("allowance_gb_hours":200,"price_sek":"0.35","estimate_sek":"17.68"})");
  }
};

TEST_F(BillingUsage, MonthFlagIsSentUnchanged) {
  answerUsage(R"("month":"2026-12","apps":[],)");
  auto r = run({"billing", "usage", "--org", "acme", "--month", "2026-12"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Without the flag no month is sent at all, which leaves the choice of the current month to the
  // server and not to the client's clock.
  auto noMonth = run({"billing", "usage", "--org", "acme"});
  EXPECT_EQ(noMonth.status, 0) << noMonth.err;
  EXPECT_THAT(requestLines(),
              ElementsAre("GET /v1/orgs/acme/usage?month=2026-12", "GET /v1/orgs/acme/usage"));
}

TEST_F(BillingUsage, OrganisationComesFromTheTokenWithoutOrgFlag) {
  server.answerJSON("GET", "/v1/info", 200,
                    R"({"version":"1","caller":{"token_id":"t1","kind":"org","org":"acme"}})");
  // This answer has neither apps nor sealed_until, and the command still succeeds.
  answerUsage(R"("month":"2026-12",)");
  auto r = run({"billing", "usage"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(requestLines(), ElementsAre("GET /v1/info", "GET /v1/orgs/acme/usage"));
}

// The name is written out because one made from the month could clash: caseName turns both "
// 2026-12" and "2026/12" into 2026_12.
struct MonthCase {
  std::string name;
  std::string month;
};

class BillingBadMonth : public BillingTest, public ::testing::WithParamInterface<MonthCase> {};

// No settings at all: the month is checked before anything else.
TEST_P(BillingBadMonth, IsAUsageErrorBeforeAnythingElse) {
  fx.vars.clear();
  auto r = run({"billing", "usage", "--month", GetParam().month});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The expected text is built with the same quote function, so a value that itself holds
  // quotation marks is written alike on both sides. The month is shown as typed, with a leading
  // space kept.
  EXPECT_EQ(r.err, "Error: --month " + quote(GetParam().month) +
                       " is not YYYY-MM, for example 2026-12\n"
                       "Run 'quarn billing usage --help' for usage.\n");
  EXPECT_TRUE(server.requests().empty());
}

// 2026-13 and 2026-00 have the right shape and fail on the range of the month; the others fail on
// the shape. 2026/12 and 2026-1a are seven characters long like a good value, so a check of the
// length alone would let them pass.
INSTANTIATE_TEST_SUITE_P(
    Values, BillingBadMonth,
    ::testing::Values(MonthCase{"OneDigitMonth", "2026-1"}, MonthCase{"Month13", "2026-13"},
                      MonthCase{"Month00", "2026-00"}, MonthCase{"TrailingLetter", "2026-12x"},
                      MonthCase{"LeadingSpace", " 2026-12"}, MonthCase{"Slash", "2026/12"},
                      MonthCase{"TwoDigitYear", "26-12"}, MonthCase{"LetterInMonth", "2026-1a"},
                      MonthCase{"QuotedYear", "\"2026\"-1"}),
    quarn::testing::NamedCase());

// `out` is the whole of stdout. `name` goes to GoogleTest unchanged, so it may hold letters,
// digits and underscores and must not repeat.
struct ReportCase {
  std::string name;
  std::string answer;  // members after "org", each followed by a comma
  std::string out;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

// Derives from BillingUsage and not straight from BillingTest, to have answerUsage.
class BillingUsageReport : public BillingUsage, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(BillingUsageReport, PrintsExactly) {
  answerUsage(GetParam().answer);
  auto r = run({"billing", "usage", "--org", "acme"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, "");
}

// The hours add up to the total sent, 100.25 + 50.25 = 150.5. Both apps have 0 hours on own
// servers, so the report shows no OWN SERVERS column. The text ends in a comma, as answerUsage
// needs.
const char* kTwoApps =
    R"("apps":[{"app":"web","gb_hours":100.25,"own_server_gb_hours":0},)"
    R"({"app":"worker","gb_hours":50.25,"own_server_gb_hours":0}],"gb_hours":150.5,)";

INSTANTIATE_TEST_SUITE_P(
    Answers, BillingUsageReport,
    ::testing::Values(
        ReportCase{"NothingSealedIgnoresTheApps",
                   std::string(R"("month":"2026-12","to":"2027-01-01T00:00:00Z",)") + kTwoApps,
                   "Usage of acme in December 2026: nothing is counted yet.\n"},
        // 16:05 at +02:00 is 14:05 UTC; the local zone is +02:00 as well,
        // so a local time would read 16:05.
        ReportCase{"SealedBeforeTheEndUnderAllowance",
                   std::string(R"("month":"2026-12","to":"2027-01-01T00:00:00Z",)"
                               R"("sealed_until":"2026-12-05T16:05:00+02:00",)") +
                       kTwoApps,
                   "Usage of acme in December 2026, counted up to 5 Dec 14:05 UTC.\n"
                   "\n"
                   "APP     GB-HOURS\n"
                   "web     100.25\n"
                   "worker  50.25\n"
                   "\n"
                   "150.50 GB-hours in all. The first 200 each month are free; 0.00 GB-hours at "
                   "0.35 SEK come to 17.68 SEK, excluding VAT.\n"},
        // The same instant written with another offset counts as the end.
        ReportCase{"SealedUpToTheEnd",
                   std::string(R"("month":"2027-01","to":"2027-02-01T00:00:00Z",)"
                               R"("sealed_until":"2027-02-01T01:00:00+01:00",)") +
                       kTwoApps,
                   "Usage of acme in January 2027.\n"
                   "\n"
                   "APP     GB-HOURS\n"
                   "web     100.25\n"
                   "worker  50.25\n"
                   "\n"
                   "150.50 GB-hours in all. The first 200 each month are free; 0.00 GB-hours at "
                   "0.35 SEK come to 17.68 SEK, excluding VAT.\n"},
        ReportCase{"NoAppRan",
                   R"("month":"2026-02","to":"2026-03-01T00:00:00Z",)"
                   R"("sealed_until":"2026-02-10T09:00:00Z","apps":[],"gb_hours":0,)",
                   "Usage of acme in February 2026, counted up to 10 Feb 09:00 UTC.\n"
                   "\n"
                   "No app ran this month.\n"},
        ReportCase{"AppsMissingFromTheAnswer",
                   R"("month":"2026-02","to":"2026-03-01T00:00:00Z",)"
                   R"("sealed_until":"2026-03-01T00:00:00Z",)",
                   "Usage of acme in February 2026.\n\nNo app ran this month.\n"},
        ReportCase{"OwnServersAddAColumnAndALine",
                   R"("month":"2026-12","to":"2027-01-01T00:00:00Z",)"
                   R"("sealed_until":"2027-01-01T00:00:00Z",)"
                   R"("apps":[{"app":"web","gb_hours":250.5,"own_server_gb_hours":0},)"
                   R"({"app":"worker","gb_hours":0,"own_server_gb_hours":12.25}],)"
                   R"("gb_hours":250.5,"own_server_gb_hours":12.25,)",
                   "Usage of acme in December 2026.\n"
                   "\n"
                   "APP     GB-HOURS  OWN SERVERS\n"
                   "web     250.50    0.00\n"
                   "worker  0.00      12.25\n"
                   "\n"
                   "250.50 GB-hours in all. The first 200 each month are free; 50.50 GB-hours at "
                   "0.35 SEK come to 17.68 SEK, excluding VAT.\n"
                   "Instances on your own servers are not billed: 12.25 GB-hours.\n"},
        // Ties of the binary value go to the even digit; 2.675 and 1.005 lie
        // just below their ties in binary.
        ReportCase{"TwoDecimalsRoundHalfToEven",
                   R"("month":"2026-12","to":"2027-01-01T00:00:00Z",)"
                   R"("sealed_until":"2027-01-01T00:00:00Z",)"
                   R"("apps":[{"app":"a","gb_hours":0.125},{"app":"b","gb_hours":0.375},)"
                   R"({"app":"c","gb_hours":2.675},{"app":"d","gb_hours":1.005}],)"
                   R"("gb_hours":204.625,)",
                   "Usage of acme in December 2026.\n"
                   "\n"
                   "APP  GB-HOURS\n"
                   "a    0.12\n"
                   "b    0.38\n"
                   "c    2.67\n"
                   "d    1.00\n"
                   "\n"
                   "204.62 GB-hours in all. The first 200 each month are free; 4.62 GB-hours at "
                   "0.35 SEK come to 17.68 SEK, excluding VAT.\n"},
        ReportCase{"MonthTheClientCannotReadIsShownAsSent",
                   R"("month":"2026-W49","sealed_until":"2026-12-05T14:00:00Z",)"
                   R"("to":"2026-12-07T00:00:00Z","apps":[],)",
                   "Usage of acme in 2026-W49, counted up to 5 Dec 14:00 UTC.\n\n"
                   "No app ran this month.\n"}),
    [](const auto& param) { return param.param.name; });

// --json passes the record on without the report's reading of it: with no sealed_until the report
// would say that nothing is counted, while here the apps and the total are still printed.
TEST_F(BillingUsage, JsonPrintsTheUsageRecordAlone) {
  answerUsage(R"("month":"2026-12","to":"2027-01-01T00:00:00Z",)" + std::string(kTwoApps));
  auto r = run({"billing", "usage", "--org", "acme", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  nlohmann::json printed = nlohmann::json::parse(r.out);  // throws on any extra text
  EXPECT_EQ(printed["month"], "2026-12");
  // Asked with contains because [] on a json object that is not const would insert the missing key
  // as null.
  EXPECT_FALSE(printed.contains("sealed_until"));
  EXPECT_EQ(printed["apps"][1]["app"], "worker");
  EXPECT_EQ(printed["gb_hours"], 150.5);
}

}  // namespace
}  // namespace quarn::cli
