/*
 * Checks what `quarn billing` prints, which requests it sends and how it exits. The state sentence
 * is tested by passing hand-built organisations to billingLine; the other tests drive the whole
 * command line. Such a test scripts the server's answers by method and path, runs the arguments,
 * then compares the exit status, the two output streams and the requests the server recorded.
 * Answers have to be scripted before run, because the command calls the server while it runs. The
 * unpaid-invoice notice arrives in a response header and goes to stderr, which is why stdout and
 * stderr are compared apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "billing/billing_fixture.h"
#include "case_name.h"
#include "cli/billing.h"

namespace quarn::cli {
namespace {

using quarn::testing::BillingTest;
using quarn::testing::orgJSON;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Answer to /v1/info for a token that belongs to acme. Without --org the command takes the slug
// from caller.org, so the next request goes to /v1/orgs/acme.
const char* kInfoAcme = R"({"version":"1","caller":{"token_id":"t1","kind":"org","org":"acme"}})";

// The limits in force (3 apps, 1gb) differ from the ceilings a card would bring (10 apps, 8gb), so
// a sentence that mixes up the two sets fails. With storageLimit false the three volume fields
// keep their defaults, and the sentence has to drop its part about volumes.
api::Org acme(std::string state, bool storageLimit = true) {
  api::Org org;
  org.slug = "acme";
  org.billingState = std::move(state);
  org.maxApps = 10;
  org.maxMemory = "8gb";
  org.appLimit = 3;
  org.memoryLimit = "1gb";
  org.apps = 2;
  org.reservedMemory = "512mb";
  if (storageLimit) {
    org.maxStorage = "20gb";
    org.storageLimit = "5gb";
    org.reservedStorage = "1gb";
  }
  return org;
}

// `name` becomes the test's name as it stands, so it must be unique in the suite and hold nothing
// but letters, digits and underscores, as GoogleTest demands.
struct LineCase {
  std::string name;
  api::Org org;
  std::string line;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failure message would show the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class BillingLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(BillingLine, TellsTheStateInOneSentence) {
  EXPECT_EQ(billingLine(GetParam().org), GetParam().line);
}

// The free sentence sets use against limit (2 of 3 apps, 512mb of 1gb) and then names the higher
// ceilings; the paid one gives the limits alone. past_due and suspended mention no limits. A state
// the client does not know, here "trial" or an empty one, reads the same as "exempt", so a new
// server state still yields a sentence.
INSTANTIATE_TEST_SUITE_P(
    States, BillingLine,
    ::testing::Values(
        LineCase{"FreeWithStorage", acme("free"),
                 "acme: free plan, 2 of 3 apps, 512mb of 1gb reserved, 1gb of 5gb of volumes. Run "
                 "quarn billing setup to add a card and raise the limits to 10 apps, 8gb and 20gb "
                 "of volumes."},
        LineCase{"FreeWithoutStorageLimit", acme("free", false),
                 "acme: free plan, 2 of 3 apps, 512mb of 1gb reserved. Run quarn billing setup to "
                 "add a card and raise the limits to 10 apps and 8gb."},
        LineCase{"Active", acme("active"),
                 "acme: paying by card. Limits: 3 apps, 1gb, 5gb of volumes. See this month so "
                 "far with quarn billing usage."},
        LineCase{"ActiveWithoutStorageLimit", acme("active", false),
                 "acme: paying by card. Limits: 3 apps, 1gb. See this month so far with quarn "
                 "billing usage."},
        LineCase{"PastDue", acme("past_due"),
                 "acme: a payment failed. Stripe tries again; pay or change the card with quarn "
                 "billing portal before new deploys stop."},
        LineCase{"Suspended", acme("suspended"),
                 "acme: new deploys are stopped because an invoice is unpaid. Running apps keep "
                 "running. Pay it with quarn billing portal."},
        LineCase{"Exempt", acme("exempt"),
                 "acme: billing is off for this organisation. Limits: 3 apps, 1gb, 5gb of "
                 "volumes."},
        LineCase{"UnknownState", acme("trial", false),
                 "acme: billing is off for this organisation. Limits: 3 apps, 1gb."},
        LineCase{"EmptyState", acme(""),
                 "acme: billing is off for this organisation. Limits: 3 apps, 1gb, 5gb of "
                 "volumes."}),
    [](const auto& param) { return param.param.name; });

class BillingStatus : public BillingTest {};

// The record scripted under beta's path has the slug acme, and the sentence says acme: the printed
// name comes from the answer and not from the flag. The exact request list also shows that
// /v1/info is not asked when --org is given.
TEST_F(BillingStatus, OrgFlagAsksForThatOrganisationOnly) {
  server.answerJSON("GET", "/v1/orgs/beta", 200, orgJSON("active"));
  auto r = run({"billing", "--org", "beta"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "acme: paying by card. Limits: 3 apps, 1gb, 5gb of volumes. See this month so far "
            "with quarn billing usage.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(requestLines(), ElementsAre("GET /v1/orgs/beta"));
}

// ElementsAre compares the order too: the token's organisation must be known before its record can
// be fetched.
TEST_F(BillingStatus, WithoutOrgFlagUsesTheTokensOrganisation) {
  server.answerJSON("GET", "/v1/info", 200, kInfoAcme);
  server.answerJSON("GET", "/v1/orgs/acme", 200, orgJSON("free", false));
  auto r = run({"billing"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "acme: free plan, 2 of 3 apps, 512mb of 1gb reserved. Run quarn billing setup to add "
            "a card and raise the limits to 10 apps and 8gb.\n");
  EXPECT_THAT(requestLines(), ElementsAre("GET /v1/info", "GET /v1/orgs/acme"));
}

// An operator's caller object has no org member, so the command stops after /v1/info. Status 2
// with the help line marks a wrong call; refusals by the API and missing settings end with 1.
TEST_F(BillingStatus, TokenWithoutOrganisationIsAUsageError) {
  server.answerJSON("GET", "/v1/info", 200,
                    R"({"version":"1","caller":{"token_id":"op","kind":"operator"}})");
  auto r = run({"billing"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: this token belongs to no organisation; pass --org\n"
            "Run 'quarn billing --help' for usage.\n");
  EXPECT_THAT(requestLines(), ElementsAre("GET /v1/info"));
}

TEST_F(BillingStatus, JsonPrintsTheOrganisationRecordAlone) {
  server.answerJSON("GET", "/v1/orgs/acme", 200, orgJSON("suspended"));
  auto r = run({"billing", "--org", "acme", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // An assertion that ends the test, because back() on an empty string is undefined.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  nlohmann::json printed = nlohmann::json::parse(r.out);  // throws on any extra text
  EXPECT_EQ(printed["billing_state"], "suspended");
  EXPECT_EQ(printed["storage_limit"], "5gb");
  // Parsing ignores layout, so the raw text is checked as well: two spaces of indentation and one
  // member to a line.
  EXPECT_THAT(r.out, HasSubstr("\n  \"slug\": \"acme\",\n"));
}

// The message is the answer's `detail`, not its `title`, followed by the HTTP status.
// NoticeDoesNotChangeAFailure covers an answer that has just a title.
TEST_F(BillingStatus, ApiRefusalEndsTheCommand) {
  server.answerJSON("GET", "/v1/orgs/ghost", 404,
                    R"({"title":"Not Found","detail":"no organisation ghost"})");
  auto r = run({"billing", "--org", "ghost"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: no organisation ghost (HTTP 404)\n");
}

TEST_F(BillingStatus, NoSettingsFailsBeforeAnyRequest) {
  // Drops the API URL the fixture supplies. Naming the organisation does not help, since there is
  // no server to ask.
  fx.vars.clear();
  auto r = run({"billing", "--org", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: no API URL is set. Run 'quarn auth login --api <url>' or set QUARN_API_URL\n");
  EXPECT_TRUE(server.requests().empty());
}

// `err` is the whole of stderr. `args` also names the test through ArgsCase: {"billing", "usage",
// "2026-12"} becomes billing_usage_2026_12. Two cases that differ in punctuation alone would get
// the same name, which GoogleTest rejects.
struct CallCase {
  std::vector<std::string> args;
  std::string err;
};

// WithParamInterface adds the parameter without a second ::testing::Test base; TestWithParam would
// bring one in beside the one from BillingTest.
class BillingWrongCalls : public BillingTest, public ::testing::WithParamInterface<CallCase> {};

// No answer is scripted, because these calls have to fail while the arguments are parsed.
TEST_P(BillingWrongCalls, AreUsageErrorsThatSendNothing) {
  auto r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(server.requests().empty());
}

// The message and the help line name the deepest command reached: "invoices" is reported for quarn
// billing, "now" for quarn billing setup. portal rejects --json although billing and usage accept
// it, so that flag is not inherited the way --org is.
INSTANTIATE_TEST_SUITE_P(
    Calls, BillingWrongCalls,
    ::testing::Values(
        CallCase{{"billing", "invoices"},
                 "Error: unknown command \"invoices\" for \"quarn billing\"\n"
                 "Run 'quarn billing --help' for usage.\n"},
        CallCase{{"billing", "usage", "2026-12"},
                 "Error: unknown command \"2026-12\" for \"quarn billing usage\"\n"
                 "Run 'quarn billing usage --help' for usage.\n"},
        CallCase{{"billing", "setup", "now"},
                 "Error: unknown command \"now\" for \"quarn billing setup\"\n"
                 "Run 'quarn billing setup --help' for usage.\n"},
        CallCase{{"billing", "portal", "--json"},
                 "Error: unknown flag: --json\nRun 'quarn billing portal --help' for usage.\n"},
        CallCase{{"billing", "portal", "--org"},
                 "Error: flag needs an argument: --org\n"
                 "Run 'quarn billing portal --help' for usage.\n"}),
    quarn::testing::ArgsCase());

// --org belongs to quarn billing and is inherited, so the subcommands show it
// apart from their own flags.
TEST_F(BillingStatus, SubcommandsShowOrgUnderGlobalFlags) {
  // One unbroken block is compared, so the order of the flags, the column widths and the blank
  // lines count too. Flags stand in alphabetical order of their long names, and each group is
  // aligned by itself.
  auto usage = run({"billing", "usage", "--help"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_THAT(usage.out, HasSubstr("Usage:\n  quarn billing usage [--org <slug>] [--month YYYY-MM] "
                                   "[flags]\n\nFlags:\n"
                                   "  -h, --help           help for usage\n"
                                   "      --json           Print the API answer as JSON\n"
                                   "      --month string   Month as YYYY-MM. Default: the current "
                                   "month\n\nGlobal Flags:\n"
                                   "      --org string   Organisation slug. Default: the token's "
                                   "organisation\n"));
  auto setup = run({"billing", "setup", "--help"});
  EXPECT_THAT(setup.out, HasSubstr("\n\nGlobal Flags:\n      --org string   Organisation slug."));
  EXPECT_THAT(setup.out, HasSubstr("      --email string   Address for invoices and payment mail. "
                                   "Needed the first time only\n"));
  auto billing = run({"billing", "--help"});
  EXPECT_THAT(billing.out, HasSubstr("\nAvailable Commands:\n"
                                     "  portal      Change the card, and pay or download invoices\n"
                                     "  setup       Add a card, which raises the organisation's "
                                     "limits\n"
                                     "  usage       Show memory time per app for a month\n"));
  // On quarn billing itself --org is the command's own flag, so this asks that it is listed and
  // says nothing of the heading.
  EXPECT_THAT(billing.out, HasSubstr("      --org string   Organisation slug."));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(BillingStatus, OrgFlagAfterTheSubcommandReachesIt) {
  // One scripted answer serves both runs below; a request does not use it up. The recorded
  // requests add up over the runs, hence two equal entries at the end.
  server.answerJSON("POST", "/v1/orgs/beta/billing/portal", 200,
                    R"({"org":"beta","url":"https://pay.example/p/1"})");
  auto r = run({"billing", "portal", "--org", "beta"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Here the flag stands before the subcommand's name and must still reach portal.
  auto before = run({"billing", "--org", "beta", "portal"});
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_THAT(requestLines(), ElementsAre("POST /v1/orgs/beta/billing/portal",
                                          "POST /v1/orgs/beta/billing/portal"));
}

// `header` is the value of Quarn-Billing, a state and then the organisation; `warning` is the
// whole of stderr for the run.
struct NoticeCase {
  std::string header;
  std::string warning;
};

class BillingNotice : public BillingTest, public ::testing::WithParamInterface<NoticeCase> {};

// Both answers of the run carry the header; the second says something else,
// and still only the first prints.
TEST_P(BillingNotice, PrintsOnceForARunWhoseAnswersCarryTheHeader) {
  server.answerJSON("GET", "/v1/info", 200, kInfoAcme, {{"Quarn-Billing", GetParam().header}});
  // This header would give a warning with other words and another name. As stderr is compared
  // exactly, the test fails if the later notice replaces the first or is added to it.
  server.answerJSON("GET", "/v1/orgs/acme", 200, orgJSON("suspended"),
                    {{"Quarn-Billing", "past_due; org=other"}});
  auto r = run({"billing"});
  // The notice is advice: it leaves the exit status at 0 and stdout as it would be without it.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, GetParam().warning);
  EXPECT_EQ(r.out,
            "acme: new deploys are stopped because an invoice is unpaid. Running apps keep "
            "running. Pay it with quarn billing portal.\n");
}

// Tests are named after the header: "suspended; org=acme" becomes suspended_org_acme. A header
// without an org part still warns, with an empty name, which is why two spaces follow "warning:"
// in the last case.
INSTANTIATE_TEST_SUITE_P(
    Headers, BillingNotice,
    ::testing::Values(
        NoticeCase{"suspended; org=acme",
                   "warning: acme has an unpaid invoice, so new deploys are stopped; running apps "
                   "keep running. Pay it with quarn billing portal.\n"},
        NoticeCase{"past_due; org=acme",
                   "warning: acme has an unpaid invoice. Run quarn billing portal.\n"},
        NoticeCase{"suspended",
                   "warning:  has an unpaid invoice, so new deploys are stopped; "
                   "running apps keep running. Pay it with quarn billing portal.\n"}),
    [](const auto& p) { return quarn::testing::caseName(p.param.header); });

// An answer that fails can carry the header as well. The warning comes first, then the error, and
// the status stays 1. This body has no detail, so the title becomes the message.
TEST_F(BillingStatus, NoticeDoesNotChangeAFailure) {
  server.answerJSON("GET", "/v1/orgs/acme", 500, R"({"title":"Internal Server Error"})",
                    {{"Quarn-Billing", "past_due; org=acme"}});
  auto r = run({"billing", "--org", "acme"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "warning: acme has an unpaid invoice. Run quarn billing portal.\n"
            "Error: Internal Server Error (HTTP 500)\n");
}

}  // namespace
}  // namespace quarn::cli
