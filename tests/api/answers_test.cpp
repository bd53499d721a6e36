// Answers as the server sends them: every member read under its key and
// written back in record order.
#include <gtest/gtest.h>

#include "api/alerts.h"
#include "api/apps.h"
#include "api/billing.h"
#include "api/certs.h"
#include "api/deployments.h"
#include "api/info.h"
#include "api/logs.h"
#include "api/orgs.h"
#include "api/secrets.h"
#include "api/servers.h"
#include "api/tokens.h"
#include "api/volumes.h"
#include "json/indent.h"

namespace quarn::api {
namespace {

// Reads text into a new T and reports a failed decode together with the text. The check is an
// EXPECT because the fatal ASSERT macros return without a value and cannot be used in a function
// that returns one. After a failure the caller therefore still gets a T and carries on. The
// streamed st.error() is evaluated only when the check fails.
template <class T>
T decoded(std::string_view text) {
  T out;
  auto st = json::decode(text, out);
  EXPECT_TRUE(st) << st.error().text() << "\n" << text;
  return out;
}

template <class T>
std::string roundTrip(std::string_view text) {
  return json::encode(decoded<T>(text));
}

// Texts with every member present and non-empty, keys in record order.
TEST(Answers, EveryMemberSurvivesARoundTrip) {
  // The texts below are compared byte for byte, so a member that is dropped, renamed or moved in a
  // record makes its line fail. A new member has to be added to its text at the right place to be
  // covered.
  const std::string info =
      R"({"version":"1.4.0","app_domain":"apps.example","registry":"registry.example",)"
      R"("caller":{"token_id":"tok_1","kind":"app","org":"acme","app":"web"}})";
  const std::string orgs =
      R"({"orgs":[{"id":"org_1","slug":"acme","name":"Acme","created_at":"2026-01-02T03:04:05Z",)"
      R"("max_apps":10,"max_memory":"4gb","max_storage":"10gb","billing_state":"free",)"
      R"("app_limit":3,"memory_limit":"1gb","storage_limit":"2gb","apps":2,)"
      R"("reserved_memory":"512mb","reserved_storage":"1gb"}]})";
  const std::string channels =
      R"({"org":"acme","emails":["ops@acme.io"],"webhook":"hooks.slack.com …abcd","email_active":true})";
  // The two results show both forms of the error member: written when there is one, left out when
  // there is none. The false value of "ok" is still written.
  const std::string alertTest =
      R"({"results":[{"channel":"webhook","ok":false,"error":"timeout"},{"channel":"email","ok":true}]})";
  // Hours are numbers and print in their shortest form, such as 12.5 and 100, while prices are
  // strings, so "0.00" keeps both zeros.
  const std::string usage =
      R"({"org":"acme","month":"2026-12","from":"2026-12-01T00:00:00Z","to":"2027-01-01T00:00:00Z",)"
      R"("sealed_until":"2026-12-15T00:00:00Z","apps":[{"app":"web","gb_hours":12.5,)"
      R"("own_server_gb_hours":0.25}],"gb_hours":12.5,"own_server_gb_hours":0.25,)"
      R"("allowance_gb_hours":100,"price_sek":"0.05","estimate_sek":"0.00"})";
  const std::string billing =
      R"({"org":"acme","state":"past_due","configured":true,"customer":true,"subscription":false})";
  const std::string setup = R"({"org":"acme","url":"https://checkout.example/c/1"})";
  // The last use has milliseconds and an offset of +01:00, and both must survive instead of being
  // turned into UTC.
  const std::string tokens =
      R"({"tokens":[{"id":"tok_1","kind":"app","org":"acme","app":"web","name":"ci",)"
      R"("created_at":"2026-01-02T03:04:05Z","last_used_at":"2026-02-01T10:00:00.123+01:00",)"
      R"("expires_at":"2027-01-01T00:00:00Z"}]})";
  const std::string created = R"({"token":{"id":"tok_2","kind":"org","org":"acme","name":"deploy",)"
                              R"("created_at":"2026-01-02T03:04:05Z"},"secret":"quarn_org_abc"})";
  const std::string apps =
      R"({"apps":[{"id":"app_1","name":"web","org":"acme","hostname":"web.apps.example",)"
      R"("release":4,"created_at":"2026-01-02T03:04:05Z"}]})";
  const std::string metrics =
      R"({"app":"web","memory_limit":268435456,"count":2,"memory":[{"window":"24h",)"
      R"("average":1000,"peak":2000,"peak_at":"2026-12-14T10:05:00Z","from":"2026-12-14T00:00:00Z"}]})";
  const std::string secrets =
      R"({"secrets":[{"name":"DB_URL","digest":"0123456789abcdef","staged":true,)"
      R"("updated_at":"2026-01-02T03:04:05Z"}],"deployment":{"id":"dep_1","app":"web",)"
      R"("release":5,"strategy":"start-first","state":"running","message":"starting",)"
      R"("events":[{"time":"2026-01-02T03:04:06Z","message":"pulling image"}],)"
      R"("created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:06Z"}})";
  const std::string certs =
      R"({"certs":[{"hostname":"www.acme.io","app":"web","state":"pending","message":"waiting",)"
      R"("dns_hint":"CNAME web.apps.example","created_at":"2026-01-02T03:04:05Z"}]})";
  const std::string volumes =
      R"({"volumes":[{"id":"vol_1","app":"web","name":"data","server":"s1","region":"eu",)"
      R"("size":"1gb","size_bytes":1073741824,"used":1024,"state":"ready","message":"ok",)"
      R"("instance":"inst_1","created_at":"2026-01-02T03:04:05Z"}]})";
  const std::string servers =
      R"({"servers":[{"id":"srv_1","name":"s1","region":"eu","owner":"platform",)"
      R"("addresses":["10.0.0.1","2001:db8::1"],"memory_mb":16384,"cpus":8,"state":"ready",)"
      R"("last_seen_at":"2026-12-15T15:41:00Z","created_at":"2026-01-02T03:04:05Z",)"
      R"("reserved_memory_mb":512,"app_memory_mb":15872,"instance_memory_mb":4096,)"
      R"("disk_free_bytes":1000,"disk_total_bytes":10000,"warnings":["disk almost full"]}]})";
  // In a raw string the backslashes are real characters, so the JSON holds escapes for "<" and
  // ">". The decoder turns them into the plain signs and the encoder has to escape them again for
  // the texts to match.
  const std::string logLine =
      R"({"time":"2026-12-15T15:41:00.5Z","instance":"inst_1","region":"eu","stream":"stderr",)"
      R"("text":"GET / \u003c200\u003e"})";

  EXPECT_EQ(roundTrip<Info>(info), info);
  EXPECT_EQ(roundTrip<OrgList>(orgs), orgs);
  EXPECT_EQ(roundTrip<AlertChannels>(channels), channels);
  EXPECT_EQ(roundTrip<AlertTestResult>(alertTest), alertTest);
  EXPECT_EQ(roundTrip<Usage>(usage), usage);
  EXPECT_EQ(roundTrip<BillingStatus>(billing), billing);
  EXPECT_EQ(roundTrip<BillingSetup>(setup), setup);
  // The portal answer has the same members as the setup answer, so one text serves both types.
  EXPECT_EQ(roundTrip<BillingPortal>(setup), setup);
  EXPECT_EQ(roundTrip<TokenList>(tokens), tokens);
  EXPECT_EQ(roundTrip<CreatedToken>(created), created);
  EXPECT_EQ(roundTrip<AppList>(apps), apps);
  EXPECT_EQ(roundTrip<AppMetrics>(metrics), metrics);
  EXPECT_EQ(roundTrip<SecretsChanged>(secrets), secrets);
  EXPECT_EQ(roundTrip<CertList>(certs), certs);
  EXPECT_EQ(roundTrip<VolumeList>(volumes), volumes);
  EXPECT_EQ(roundTrip<ServerList>(servers), servers);
  EXPECT_EQ(roundTrip<LogLine>(logLine), logLine);
}

// Absence is treated differently within one record: a release of 0 is left out when written, but a
// missing created_at is written as the zero time, 0001-01-01T00:00:00Z.
TEST(Answers, AppWithoutReleaseReadsAsZeroAndLeavesItOut) {
  App app = decoded<App>(R"({"id":"app_1","name":"web","org":"acme","hostname":"web.x"})");
  EXPECT_EQ(app.release, 0);
  EXPECT_EQ(json::encode(app), R"({"id":"app_1","name":"web","org":"acme","hostname":"web.x",)"
                               R"("created_at":"0001-01-01T00:00:00Z"})");
}

// Here zero times are left out when written, in contrast to created_at of an app, so code that
// prints a window need not filter them.
TEST(Answers, MemoryWindowWithoutTimesReadsAsZeroTimes) {
  MemoryWindow w = decoded<MemoryWindow>(R"({"window":"7d","average":5,"peak":9})");
  EXPECT_TRUE(w.peakAt.isZero());
  EXPECT_TRUE(w.from.isZero());
  EXPECT_EQ(json::encode(w), R"({"window":"7d","average":5,"peak":9})");
}

// Optional members must be testable for presence, so that a caller can tell "not sent" from a real
// value. Writing the record back must not invent a "deployment" key either.
TEST(Answers, AbsentMembersStayAbsent) {
  Usage usage = decoded<Usage>(R"({"org":"acme","apps":[]})");
  EXPECT_FALSE(usage.sealedUntil);
  Token token = decoded<Token>(R"({"id":"t","kind":"org","name":"n"})");
  EXPECT_FALSE(token.lastUsedAt);
  EXPECT_FALSE(token.expiresAt);
  Server server = decoded<Server>(R"({"name":"s1"})");
  EXPECT_FALSE(server.lastSeenAt);
  EXPECT_TRUE(server.warnings.empty());
  SecretsChanged changed = decoded<SecretsChanged>(R"({"secrets":[]})");
  EXPECT_FALSE(changed.deployment);
  EXPECT_EQ(json::encode(changed), R"({"secrets":[]})");
}

// A list keeps apart null and empty. A missing key and an explicit null both read as null and
// print null, while [] prints []. Indenting must keep an empty list on one line.
TEST(Answers, ListMissingFromTheAnswerPrintsNullAndAnEmptyOnePrintsEmpty) {
  EXPECT_EQ(json::indent(roundTrip<ServerList>("{}")), "{\n  \"servers\": null\n}");
  EXPECT_EQ(json::indent(roundTrip<ServerList>(R"({"servers":[]})")), "{\n  \"servers\": []\n}");
  EXPECT_EQ(json::indent(roundTrip<ServerList>(R"({"servers":null})")),
            "{\n  \"servers\": null\n}");

  Deployment d = decoded<Deployment>(R"({"id":"dep_1","events":[]})");
  // The difference is visible on the decoded record too, through isNull(), and not just in the
  // written text.
  EXPECT_FALSE(d.events.isNull());
  EXPECT_NE(json::encode(d).find(R"("events":[])"), std::string::npos);
  Deployment none = decoded<Deployment>(R"({"id":"dep_1"})");
  EXPECT_NE(json::encode(none).find(R"("events":null)"), std::string::npos);

  // Three absent members are written in three ways: emails as null, email_active as false, and
  // webhook not at all.
  AlertChannels channels = decoded<AlertChannels>(R"({"org":"acme"})");
  EXPECT_EQ(json::encode(channels), R"({"org":"acme","emails":null,"email_active":false})");
}

// Keys are matched regardless of case at the top level and inside nested objects: "Caller" is
// found first, then "TOKEN_ID" within it.
TEST(Answers, KeysMatchWithoutLetterCase) {
  Info info = decoded<Info>(R"({"VERSION":"2","App_Domain":"x.io","Caller":{"TOKEN_ID":"t"}})");
  EXPECT_EQ(info.version, "2");
  EXPECT_EQ(info.appDomain, "x.io");
  EXPECT_EQ(info.caller.tokenId, "t");
}

// The unknown member holds an object with a list inside and stands before known ones. The decoder
// has to skip the whole value and resume at memory_limit, or the members after it would be lost.
TEST(Answers, UnknownMembersAreIgnoredAndNotPrinted) {
  std::string text =
      R"({"app":"web","new_field":{"deep":[1,2]},"memory_limit":1,"count":1,"memory":[]})";
  EXPECT_EQ(roundTrip<AppMetrics>(text), R"({"app":"web","memory_limit":1,"count":1,"memory":[]})");
}

// Strings are not converted: "5" is refused for a number even though its text is numeric. These
// cases call json::decode directly, since decoded() would count the expected error as a test
// failure.
TEST(Answers, WrongTypeNamesTheMember) {
  App app;
  auto st = json::decode(R"({"name":"web","release":"5"})", app);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(),
            R"(json: cannot unmarshal string into field "release" of type integer)");

  ServerList list;
  // The message names the innermost member, "addresses", without the path through "servers". The
  // lone string is not taken as a list of one.
  st = json::decode(R"({"servers":[{"addresses":"10.0.0.1"}]})", list);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(),
            R"(json: cannot unmarshal string into field "addresses" of type list)");
}

// The offset is kept in seconds, so +01:00 reads as 3600, and it is written back as +01:00 rather
// than converted to Z. The fraction loses its trailing zero, .250 becoming .25, so a time can
// return in a shorter form than it arrived. The absent strings are written as "".
TEST(Answers, TimesKeepTheirWrittenOffset) {
  LogLine line = decoded<LogLine>(R"({"time":"2026-12-15T16:41:00.250+01:00"})");
  EXPECT_EQ(line.time.offsetSeconds, 3600);
  EXPECT_EQ(
      json::encode(line),
      R"({"time":"2026-12-15T16:41:00.25+01:00","instance":"","region":"","stream":"","text":""})");
}

}  // namespace
}  // namespace quarn::api
