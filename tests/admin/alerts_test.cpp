/*
 * Runs `orgs notify` in-process against the fixture's test server and checks the exit status, both
 * outputs, the recorded requests and what is left of standard input. Tests that expect a request
 * set the server's answer before the run and look at the request after it. Parameterized suites
 * cover wrong usage, the display of channels and the body of a change; the other tests cover help,
 * the webhook read from standard input, test alerts, JSON output and refused requests. What the
 * command prints about channels comes from the server's answer, not from the flags.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "admin/admin_fixture.h"
#include "case_name.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

using nlohmann::json;
using quarn::testing::AdminTest;
using quarn::testing::UsageCase;

// This path and the next contain the slug `acme` that the runs pass, so the slug has to change in
// all of these places together.
constexpr const char* kAlerts = "/v1/orgs/acme/alerts";
constexpr const char* kTest = "/v1/orgs/acme/alerts/test";
// The webhook is already shortened in the answer, and the expected outputs repeat it unchanged:
// the command prints the text as it arrives and does no shortening itself.
constexpr const char* kBoth =
    R"({"org":"acme","emails":["ops@acme.test"],"webhook":"hooks.example.com …k3Zq",)"
    R"("email_active":true})";

class NotifyUsage : public AdminTest, public ::testing::WithParamInterface<UsageCase> {};

// Nothing is read, made or sent for a wrong call, and standard input stays
// unread.
TEST_P(NotifyUsage, IsReportedBeforeAnything) {
  // With the fixture's variables emptied, the usage message must still come out, so the arguments
  // have to be checked before anything that depends on those variables.
  fx.vars.clear();
  auto r = run(GetParam().args, "https://hooks.example.com/secret\n");
  // Status 2 is for a wrong call; failures met while the command runs give 1 in the tests below.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(unread, "https://hooks.example.com/secret\n");
  EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyUsage,
    ::testing::Values(
        UsageCase{{"orgs", "notify"},
                  "Error: accepts 1 arg(s), received 0\n"
                  "Run 'quarn orgs notify --help' for usage.\n"},
        UsageCase{{"orgs", "notify", "acme", "beta", "--test"},
                  "Error: accepts 1 arg(s), received 2\n"
                  "Run 'quarn orgs notify --help' for usage.\n"},
        UsageCase{{"orgs", "notify", "acme", "--email", "a@x.test", "--no-email"},
                  "Error: pass --email or --no-email, not both\n"
                  "Run 'quarn orgs notify --help' for usage.\n"},
        // An empty --email is still given.
        UsageCase{{"orgs", "notify", "acme", "--email=", "--no-email"},
                  "Error: pass --email or --no-email, not both\n"
                  "Run 'quarn orgs notify --help' for usage.\n"},
        UsageCase{{"orgs", "notify", "acme", "--no-webhook", "--webhook", "-"},
                  "Error: pass --webhook or --no-webhook, not both\n"
                  "Run 'quarn orgs notify --help' for usage.\n"},
        UsageCase{{"orgs", "notify", "acme", "--webhook", ""},
                  "Error: --webhook needs a URL; use --no-webhook to remove it\n"
                  "Run 'quarn orgs notify --help' for usage.\n"},
        // The address flags are looked at first.
        UsageCase{{"orgs", "notify", "acme", "--webhook", "", "--no-email", "--email", "a"},
                  "Error: pass --email or --no-email, not both\n"
                  "Run 'quarn orgs notify --help' for usage.\n"},
        UsageCase{{"orgs", "notify", "acme", "--email", "\"a@x.test"},
                  "Error: invalid argument \"\\\"a@x.test\" for \"--email\" flag: parse error on "
                  "line 1, column 10: extraneous or missing \" in quoted-field\n"
                  "Run 'quarn orgs notify --help' for usage.\n"}),
    quarn::testing::ArgsCase());

using NotifyHelp = AdminTest;

// Help goes to standard output with status 0. The text is compared whole, so a new flag or a
// reworded description has to be entered here too. The string pieces join without a separator: the
// --webhook line is one line of output although it is split in two here.
TEST_F(NotifyHelp, ShowsTheAlertRulesAndFlags) {
  auto r = run({"orgs", "notify", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Quarn sends an alert when an app has had no healthy instance for 3 minutes,\n"
            "keeps restarting, or has had fewer healthy instances than its count for 10\n"
            "minutes, and again when it is back up. This command sets where those alerts go:\n"
            "email addresses, a webhook URL, or both.\n"
            "\n"
            "--email replaces the list of addresses; repeat it or separate addresses with\n"
            "commas. --webhook takes an https URL, such as a Slack or Discord webhook. The URL\n"
            "works as a password, so pass --webhook - to read it from standard input instead\n"
            "of leaving it in your shell history. --test sends a test alert to each channel.\n"
            "\n"
            "Without flags it shows the current channels.\n"
            "\n"
            "Usage:\n"
            "  quarn orgs notify <slug> [--email ADDRESS]... [--webhook URL|-] [--test] [flags]\n"
            "\n"
            "Flags:\n"
            "      --email strings    Addresses that get alerts by email; replaces the list\n"
            "  -h, --help             help for notify\n"
            "      --json             Print the API answer as JSON\n"
            "      --no-email         Send no alert email\n"
            "      --no-webhook       Remove the webhook\n"
            "      --test             Send a test alert to each channel\n"
            "      --webhook string   https URL that gets alerts as JSON, or - to read it from "
            "standard input\n");
}

struct ShowCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  std::string name;
  // The body of the GET answer; `out` is the exact text that it must produce on standard output.
  std::string answer;
  std::string out;
};

class NotifyShow : public AdminTest, public ::testing::WithParamInterface<ShowCase> {};

// The slug alone reads the channels and changes nothing.
TEST_P(NotifyShow, PrintsTheChannels) {
  server.answerJSON("GET", kAlerts, 200, GetParam().answer);
  auto r = run({"orgs", "notify", "acme"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, "");
  // onlyRequest also fails the test when there was a second request, which proves that showing the
  // channels sends no change.
  auto req = onlyRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, kAlerts);
  // No token is given on the command line, so this one has to come from the fixture's setup.
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-123");
}

// A member that is missing counts as empty: `{"org":"acme"}` prints the same hint as an empty list
// without a webhook. The SMTP remark needs both an address and a false email_active. WebhookOnly
// has the false flag but no address, so neither the Email line nor the remark appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyShow,
    ::testing::Values(
        ShowCase{"Nowhere", R"({"org":"acme","emails":[],"email_active":true})",
                 "Alerts for acme go nowhere yet. Add a channel with quarn orgs notify acme "
                 "--webhook - or --email ADDRESS.\n"},
        ShowCase{"NoListAtAll", R"({"org":"acme"})",
                 "Alerts for acme go nowhere yet. Add a channel with quarn orgs notify acme "
                 "--webhook - or --email ADDRESS.\n"},
        ShowCase{"Both", kBoth,
                 "Alerts for acme go to:\n"
                 "  Email:    ops@acme.test\n"
                 "  Webhook:  hooks.example.com …k3Zq\n"},
        ShowCase{"EmailWithoutSmtp",
                 R"({"org":"acme","emails":["a@acme.test","b@acme.test"],"email_active":false})",
                 "Alerts for acme go to:\n"
                 "  Email:    a@acme.test, b@acme.test (quarnd has no SMTP settings yet, so it "
                 "only logs these)\n"},
        ShowCase{"WebhookOnly",
                 R"({"org":"acme","emails":[],"webhook":"hooks.example.com …abcd",)"
                 R"("email_active":false})",
                 "Alerts for acme go to:\n"
                 "  Webhook:  hooks.example.com …abcd\n"}),
    [](const auto& c) { return c.param.name; });

struct ChangeCase {
  std::string name;
  // Appended after the slug; `input` is what standard input holds, and is empty for cases that do
  // not read it.
  std::vector<std::string> flags;
  std::string input;
  // The expected request body. It is compared as parsed JSON, so spacing and member order do not
  // matter, but a member too many or too few fails the case.
  std::string body;
};

class NotifyChange : public AdminTest, public ::testing::WithParamInterface<ChangeCase> {};

// One PATCH with only the members that change.
TEST_P(NotifyChange, SendsOnlyWhatChanges) {
  // One answer serves all the cases, whatever they send.
  server.answerJSON("PATCH", kAlerts, 200, kBoth);
  std::vector<std::string> args = {"orgs", "notify", "acme"};
  args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
  auto r = run(args, GetParam().input);
  EXPECT_EQ(r.status, 0) << r.err;
  auto req = onlyRequest();
  EXPECT_EQ(req.method, "PATCH");
  EXPECT_EQ(req.path, kAlerts);
  // A request body that does not parse becomes a discarded value, which equals no expected object,
  // so the check fails instead of throwing.
  EXPECT_EQ(body(req), json::parse(GetParam().body));
  // The same for each case because it is printed from the answer: even NoWebhook shows a webhook
  // here.
  EXPECT_EQ(r.out,
            "Alerts for acme go to:\n"
            "  Email:    ops@acme.test\n"
            "  Webhook:  hooks.example.com …k3Zq\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyChange,
    ::testing::Values(
        ChangeCase{"EmailsFromTwoFlags",
                   {"--email", "a@acme.test, b@acme.test", "--email", " c@acme.test "},
                   "",
                   R"({"emails":["a@acme.test","b@acme.test","c@acme.test"]})"},
        ChangeCase{"QuotedPartHoldsAComma",
                   {"--email", R"("Ops, Team <ops@acme.test>",b@acme.test)"},
                   "",
                   R"({"emails":["Ops, Team <ops@acme.test>","b@acme.test"]})"},
        ChangeCase{"OnlyEmptyPartsRemoveAll", {"--email", " , ,"}, "", R"({"emails":[]})"},
        ChangeCase{"EmptyEmailRemovesAll", {"--email="}, "", R"({"emails":[]})"},
        ChangeCase{"NoEmail", {"--no-email"}, "", R"({"emails":[]})"},
        ChangeCase{"NoWebhook", {"--no-webhook"}, "", R"({"webhook":""})"},
        ChangeCase{"WebhookUntrimmed",
                   {"--webhook", " https://hooks.example.com/x "},
                   "",
                   R"({"webhook":" https://hooks.example.com/x "})"},
        ChangeCase{"WebhookFromInputWithoutLineEnd",
                   {"--webhook", "-"},
                   "https://hooks.example.com/T0/B1/xyz",
                   R"({"webhook":"https://hooks.example.com/T0/B1/xyz"})"},
        ChangeCase{"WebhookFromInputTrimmed",
                   {"--webhook", "-"},
                   "  https://hooks.example.com/T0/B1/xyz \r\n",
                   R"({"webhook":"https://hooks.example.com/T0/B1/xyz"})"},
        ChangeCase{"NoEmailAndWebhookFromInput",
                   {"--no-email", "--webhook", "-"},
                   "https://hooks.example.com/xyz\n",
                   R"({"emails":[],"webhook":"https://hooks.example.com/xyz"})"}),
    [](const auto& c) { return c.param.name; });

using NotifyWebhookInput = AdminTest;

TEST_F(NotifyWebhookInput, ReadsOnlyTheFirstLine) {
  server.answerJSON("PATCH", kAlerts, 200, kBoth);
  auto r = run({"orgs", "notify", "acme", "--webhook", "-"},
               "https://hooks.example.com/xyz\nsecond line\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(body(onlyRequest()), json::parse(R"({"webhook":"https://hooks.example.com/xyz"})"));
  // The newline is taken together with the first line, so the rest starts right at "second".
  EXPECT_EQ(unread, "second line\n");
  // A pipe gets no prompt.
  EXPECT_EQ(r.err, "");
}

// The URL works as a password: typed at a terminal it is asked for, and the
// terminal does not show it.
TEST_F(NotifyWebhookInput, OnATerminalPromptsAndReadsOneLine) {
  server.answerJSON("PATCH", kAlerts, 200, kBoth);
  // isTerminal accepts only the process's own standard input, so a run fed from a string needs
  // this switch to take the terminal path.
  fx.terminal = true;
  auto r = run({"orgs", "notify", "acme", "--webhook", "-"},
               "https://hooks.example.com/xyz\nsecond line\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // The prompt goes to standard error, apart from the channel list on standard output. With echo
  // off the typed line end does not show either, so the newline has to be written after the read.
  EXPECT_EQ(r.err, "Webhook URL: \n");
  EXPECT_EQ(body(onlyRequest()), json::parse(R"({"webhook":"https://hooks.example.com/xyz"})"));
  EXPECT_EQ(unread, "second line\n");
}

TEST_F(NotifyWebhookInput, InterruptedReadSendsNothing) {
  sys::Context ctx;
  // Cancelled before the run starts: the read is refused although a complete line is waiting, as
  // StringInput looks at the context before it touches its text.
  ctx.cancel();
  auto r = run(ctx, {"orgs", "notify", "acme", "--webhook", "-"}, "https://hooks.example.com/x\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // A cancellation is reported bare, without the "reading the webhook URL" prefix that a failed
  // read gets in FailingInputIsReported.
  EXPECT_EQ(r.err, "Error: context canceled\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NotifyWebhookInput, NothingToReadIsAnErrorAndSendsNothing) {
  // No input at all, an empty line, and a line of blanks with a URL after it. In the last one the
  // first line trims to nothing and the second is not searched, so the URL there does not count.
  for (const std::string input : {"", "\n", " \t \nhttps://hooks.example.com/late\n"}) {
    auto r = run({"orgs", "notify", "acme", "--webhook", "-"}, input);
    // Status 1, not 2: the call itself was well formed, and the lack of a URL shows only once the
    // input is read.
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Error: standard input held no webhook URL; pipe the URL in, or use --no-webhook "
              "to remove it\n");
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NotifyWebhookInput, FailingInputIsReported) {
  // The run helper takes its input as text, which cannot produce a read error, so this test builds
  // the Env itself and calls cli::Run with a failing stream.
  quarn::testing::FailingInput in;
  sys::StringOutput o, e;
  Env env = fx.env(in, o, e);
  sys::Context ctx;
  int status = cli::Run(ctx, env, {"orgs", "notify", "acme", "--webhook", "-"});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(o.str(), "");
  // The part up to the second colon says what was being read; the rest is the stream's own error.
  EXPECT_EQ(e.str(), "Error: reading the webhook URL from standard input: read: input error\n");
  EXPECT_TRUE(server.requests().empty());
}

using NotifyTest = AdminTest;

// The webhook result comes first here, and the test lines are printed in this order, although the
// channel list above them puts Email first.
constexpr const char* kOneFailed =
    R"({"results":[{"channel":"webhook","ok":true},)"
    R"({"channel":"email","ok":false,"error":"smtp: connection refused"}]})";

// The test goes out after the change, to the new channels; the change stays
// when a test alert fails.
TEST_F(NotifyTest, OneFailedChannelFailsTheCommandAfterPrintingEveryResult) {
  server.answerJSON("PATCH", kAlerts, 200, kBoth);
  server.answerJSON("POST", kTest, 200, kOneFailed);
  auto r = run({"orgs", "notify", "acme", "--email", "ops@acme.test", "--test"});
  EXPECT_EQ(r.status, 1);
  // Both results are printed before the command fails, so the user sees which channel worked.
  EXPECT_EQ(r.out,
            "Alerts for acme go to:\n"
            "  Email:    ops@acme.test\n"
            "  Webhook:  hooks.example.com …k3Zq\n"
            "Test webhook: sent.\n"
            "Test email: failed. smtp: connection refused\n");
  EXPECT_EQ(r.err,
            "Error: 1 of 2 test alerts failed; fix the channel and run quarn orgs notify acme "
            "--test again\n");
  auto reqs = server.requests();
  // An assertion that stops the test, because the two elements are indexed below.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "PATCH");
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].path, kTest);
  // The test request has no body, and therefore no content type either.
  EXPECT_EQ(reqs[1].body, "");
  EXPECT_EQ(reqs[1].header("Content-Type"), "");
}

TEST_F(NotifyTest, AllSentSucceeds) {
  // Without a flag that changes anything the channels are read with GET, and the test alert
  // follows as the second request.
  server.answerJSON("GET", kAlerts, 200, kBoth);
  server.answerJSON(
      "POST", kTest, 200,
      R"({"results":[{"channel":"webhook","ok":true},{"channel":"email","ok":true}]})");
  auto r = run({"orgs", "notify", "acme", "--test"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the end is compared; the channel list before it is covered by the Both case of
  // NotifyShow.
  EXPECT_THAT(r.out, ::testing::EndsWith("Test webhook: sent.\nTest email: sent.\n"));
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
}

TEST_F(NotifyTest, JsonHoldsChannelsAndTestAndSucceedsDespiteAFailure) {
  server.answerJSON("GET", kAlerts, 200,
                    R"({"org":"acme","emails":["a<b>@acme.test"],"email_active":false,"x":1})");
  server.answerJSON("POST", kTest, 200, kOneFailed);
  auto r = run({"orgs", "notify", "acme", "--test", "--json"});
  // With --json a failed channel does not change the status; a script has to look at `ok` in each
  // result. The same answer gives status 1 in the plain-text run above.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\n"
            "  \"channels\": {\n"
            "    \"org\": \"acme\",\n"
            "    \"emails\": [\n"
            "      \"a\\u003cb\\u003e@acme.test\"\n"
            "    ],\n"
            "    \"email_active\": false\n"
            "  },\n"
            "  \"test\": {\n"
            "    \"results\": [\n"
            "      {\n"
            "        \"channel\": \"webhook\",\n"
            "        \"ok\": true\n"
            "      },\n"
            "      {\n"
            "        \"channel\": \"email\",\n"
            "        \"ok\": false,\n"
            "        \"error\": \"smtp: connection refused\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}\n");
}

TEST_F(NotifyTest, JsonWithoutTestHasNoTestMember) {
  server.answerJSON("PATCH", kAlerts, 200, R"({"org":"acme","emails":[],"email_active":true})");
  auto r = run({"orgs", "notify", "acme", "--no-email", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The `test` member is left out, not set to null, and so is `webhook` when the answer has none.
  EXPECT_EQ(r.out,
            "{\n"
            "  \"channels\": {\n"
            "    \"org\": \"acme\",\n"
            "    \"emails\": [],\n"
            "    \"email_active\": true\n"
            "  }\n"
            "}\n");
}

TEST_F(NotifyTest, RefusedChangePrintsNothingAndSendsNoTest) {
  server.answerJSON("PATCH", kAlerts, 422,
                    R"({"title":"Unprocessable Entity","detail":"at most 10 addresses"})");
  // Eleven addresses, one more than the answer allows. The command sends them all the same, so the
  // limit is the server's to enforce.
  auto r = run({"orgs", "notify", "acme", "--email", "a,b,c,d,e,f,g,h,i,j,k", "--test"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The detail is shown in place of the title when the answer has one; the 503 answer in the next
  // test has none and shows its title.
  EXPECT_EQ(r.err, "Error: at most 10 addresses (HTTP 422)\n");
  // Fails if a POST followed, so a refused change must end the run before the test alert.
  EXPECT_EQ(onlyRequest().method, "PATCH");
}

TEST_F(NotifyTest, FailedTestRequestEndsTheCommandBeforeAnyOutput) {
  server.answerJSON("GET", kAlerts, 200, kBoth);
  server.answerJSON("POST", kTest, 503, R"({"title":"Service Unavailable"})");
  auto r = run({"orgs", "notify", "acme", "--test"});
  EXPECT_EQ(r.status, 1);
  // The channels were read successfully by then, yet nothing is printed: the output has to wait
  // until the test request is answered. This differs from an answer of 200 that reports a failed
  // channel, where everything is printed first.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Service Unavailable (HTTP 503)\n");
}

}  // namespace
}  // namespace quarn::cli
