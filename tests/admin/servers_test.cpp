/*
 * Runs the `servers` commands in-process against the test server and compares messages, table,
 * warnings and JSON with exact text. The list tests set one answer for /v1/servers, run the
 * command and check what it made of the numbers. The capacity suite varies four of those numbers
 * in a single row and reads two cells back. The last test runs no command: it builds the command
 * tree and checks which kind of token each administration command declares.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>

#include "admin/admin_fixture.h"
#include "case_name.h"
#include "sys/streams.h"

namespace quarn::cli {
namespace {

using quarn::testing::AdminTest;
using quarn::testing::UsageCase;
using ::testing::ElementsAre;

class ServersUsage : public AdminTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ServersUsage, IsReportedBeforeAnyClient) {
  // A run without the fixture's variables must still end in the usage message, so the arguments
  // are checked before anything is set up from them.
  fx.vars.clear();
  auto r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(server.requests().empty());
}

// A surplus word is called an unknown command even after `list`, which has no subcommands. The
// hint names the deepest command that was recognized.
INSTANTIATE_TEST_SUITE_P(Cases, ServersUsage,
                         ::testing::Values(UsageCase{{"servers", "drain"},
                                                     "Error: unknown command \"drain\" for \"quarn "
                                                     "servers\"\n"
                                                     "Run 'quarn servers --help' for usage.\n"},
                                           UsageCase{{"servers", "list", "srv-1"},
                                                     "Error: unknown command \"srv-1\" for "
                                                     "\"quarn servers list\"\n"
                                                     "Run 'quarn servers list --help' for "
                                                     "usage.\n"}),
                         quarn::testing::ArgsCase());

using ServersList = AdminTest;

TEST_F(ServersList, GroupAloneShowsItsOneSubcommand) {
  auto r = run({"servers"});
  // A group without a subcommand shows its help and succeeds; it is not a usage error.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Inspect servers (operator)\n"
            "\n"
            "Usage:\n"
            "  quarn servers [flags]\n"
            "  quarn servers [command]\n"
            "\n"
            "Available Commands:\n"
            "  list        List servers\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for servers\n"
            "\n"
            "Use \"quarn servers [command] --help\" for more information about a command.\n");
}

// Addresses joined without a space or "-", local times or "-", and every
// warning of every server after the whole table, in order.
TEST_F(ServersList, TableThenWarnings) {
  // For fra-1, 7680 of 15360 MB is 7.5GB of 15GB, or 50 %, and 10737418240 of 107374182400 bytes
  // is 10 %, few enough for the LOW mark. The zero totals of ams-2 give "-" in place of a division
  // by zero. Two of the servers have no last_seen_at.
  server.answerJSON(
      "GET", "/v1/servers", 200,
      R"({"servers":[)"
      R"({"id":"s1","name":"fra-1","region":"fra","owner":"platform","state":"ready","cpus":8,)"
      R"("memory_mb":16384,"app_memory_mb":15360,"instance_memory_mb":7680,)"
      R"("disk_free_bytes":10737418240,"disk_total_bytes":107374182400,)"
      R"("addresses":["10.0.0.1","2a01::1"],"last_seen_at":"2026-12-15T13:41:59Z",)"
      R"("warnings":["fra-1: image disk is 90% full","fra-1: agent is out of date"]},)"
      R"({"id":"s2","name":"ams-2","region":"ams","owner":"acme","state":"down","cpus":2,)"
      R"("memory_mb":4096,"app_memory_mb":0,"instance_memory_mb":0,)"
      R"("disk_free_bytes":0,"disk_total_bytes":0,"addresses":[]},)"
      R"({"id":"s3","name":"fra-2","region":"fra","owner":"platform","state":"draining",)"
      R"("cpus":4,"memory_mb":8192,"app_memory_mb":7680,"instance_memory_mb":3072,)"
      R"("disk_free_bytes":53687091200,"disk_total_bytes":107374182400,)"
      R"("addresses":["10.0.0.3"],"warnings":["fra-2 is draining"]}]})");
  auto r = run({"servers", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The widest cell sets each column's width, and two spaces follow it. 13:41:59Z appears as
  // 15:41, two hours ahead of UTC with the seconds dropped, so the result depends on the time zone
  // the run uses.
  EXPECT_EQ(r.out,
            "NAME   REGION  OWNER     STATE     CPUS  MEMORY   APP MEMORY USED        "
            "DISK FREE                 ADDRESSES         LAST SEEN\n"
            "fra-1  fra     platform  ready     8     16384MB  7.5GB of 15GB (50 %)   "
            "10GB of 100GB (10 %) LOW  10.0.0.1,2a01::1  2026-12-15 15:41\n"
            "ams-2  ams     acme      down      2     4096MB   -                      "
            "-                         -                 -\n"
            "fra-2  fra     platform  draining  4     8192MB   3.0GB of 7.5GB (40 %)  "
            "50GB of 100GB (50 %)      10.0.0.3          -\n"
            "Warning: fra-1: image disk is 90% full\n"
            "Warning: fra-1: agent is out of date\n"
            "Warning: fra-2 is draining\n");
  // The warnings are part of standard output, so standard error stays empty.
  EXPECT_EQ(r.err, "");
  auto req = onlyRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/v1/servers");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok-123");
}

TEST_F(ServersList, EmptyFleetPrintsTheHeaderAlone) {
  server.answerJSON("GET", "/v1/servers", 200, R"({"servers":[]})");
  auto r = run({"servers", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With no rows the headings alone set the widths.
  EXPECT_EQ(r.out,
            "NAME  REGION  OWNER  STATE  CPUS  MEMORY  APP MEMORY USED  DISK FREE  ADDRESSES  "
            "LAST SEEN\n");
}

TEST_F(ServersList, JsonCarriesTheWarningsAndNothingElseIsPrinted) {
  // Most members are left out on purpose: they come back as 0 or "", a null address list stays
  // null, and the absent last_seen_at is omitted.
  server.answerJSON("GET", "/v1/servers", 200,
                    R"({"servers":[{"id":"s1","name":"fra-1","addresses":null,)"
                    R"("created_at":"2026-12-15T13:41:30Z","warnings":["low disk"]}]})");
  auto r = run({"servers", "list", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"servers\": [\n"
            "    {\n"
            "      \"id\": \"s1\",\n"
            "      \"name\": \"fra-1\",\n"
            "      \"region\": \"\",\n"
            "      \"owner\": \"\",\n"
            "      \"addresses\": null,\n"
            "      \"memory_mb\": 0,\n"
            "      \"cpus\": 0,\n"
            "      \"state\": \"\",\n"
            "      \"created_at\": \"2026-12-15T13:41:30Z\",\n"
            "      \"reserved_memory_mb\": 0,\n"
            "      \"app_memory_mb\": 0,\n"
            "      \"instance_memory_mb\": 0,\n"
            "      \"disk_free_bytes\": 0,\n"
            "      \"disk_total_bytes\": 0,\n"
            "      \"warnings\": [\n"
            "        \"low disk\"\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST_F(ServersList, ApiErrorPrintsNothing) {
  server.answerJSON("GET", "/v1/servers", 403,
                    R"({"title":"Forbidden","detail":"an operator token is needed"})");
  auto r = run({"servers", "list"});
  EXPECT_EQ(r.status, 1);
  // Not even the heading line appears, so printing must not start before the answer is known to be
  // good.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: an operator token is needed (HTTP 403)\n");
}

struct CapacityCase {
  std::string name;
  // Memory is in MB and disk in bytes. When appMb or diskTotal is zero or less, its cell is "-"
  // whatever the other number says.
  int64_t appMb, instanceMb, diskFree, diskTotal;
  // The two cells expected in the table, compared whole, LOW mark included.
  std::string memory, disk;
};

class ServersCapacity : public AdminTest, public ::testing::WithParamInterface<CapacityCase> {};

// The cells of a table line, split where two or more spaces separate them.
std::vector<std::string> cells(const std::string& line) {
  // A single space does not split, so "15B of 100B (15 %)" stays one cell.
  static const std::regex gap(" {2,}");
  // The index -1 selects the text between the matches instead of the gaps themselves.
  return {std::sregex_token_iterator(line.begin(), line.end(), gap, -1),
          std::sregex_token_iterator()};
}

TEST_P(ServersCapacity, MemoryAndDiskCells) {
  const CapacityCase& c = GetParam();
  // The other members are fixed and short; last_seen_at is missing, which accounts for the "-" in
  // the last cell.
  server.answerJSON(
      "GET", "/v1/servers", 200,
      "{\"servers\":[{\"name\":\"s\",\"region\":\"r\",\"owner\":\"o\",\"state\":"
      "\"ready\",\"cpus\":1,\"memory_mb\":1,\"app_memory_mb\":" +
          std::to_string(c.appMb) + ",\"instance_memory_mb\":" + std::to_string(c.instanceMb) +
          ",\"disk_free_bytes\":" + std::to_string(c.diskFree) +
          ",\"disk_total_bytes\":" + std::to_string(c.diskTotal) + ",\"addresses\":[\"a\"]}]}");
  auto r = run({"servers", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto second = r.out.substr(r.out.find('\n') + 1);
  // Stops here on empty output, because pop_back on an empty string is undefined.
  ASSERT_FALSE(second.empty());
  // Drops the newline, which would otherwise stay attached to the last cell. The answer has no
  // warnings, so this row is the final line.
  second.pop_back();
  EXPECT_THAT(cells(second),
              ElementsAre("s", "r", "o", "ready", "1", "1MB", c.memory, c.disk, "a", "-"));
}

// Memory shares round up: 1 of 1000 MB is 0.1 % and shows as 1 %. Disk shares round down: 149 of
// 1000 bytes is 14.9 %, shows as 14 % and is LOW, while exactly 15 % is not. In the last case the
// byte count stops at INT64_MAX, which is about 2^63 / 2^40 = 8388608TB, and the memory percentage
// stops at the same limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServersCapacity,
    ::testing::Values(CapacityCase{"NoAppMemoryNoDiskReport", 0, 512, 100, 0, "-", "-"},
                      CapacityCase{"NegativeAppMemory", -5, 1, 0, -1, "-", "-"},
                      CapacityCase{"OneMibRoundsUp", 1000, 1, 15, 100, "1.0MB of 1000MB (1 %)",
                                   "15B of 100B (15 %)"},
                      CapacityCase{"JustUnderFifteenPercentFreeIsLow", 1024, 0, 149, 1000,
                                   "0B of 1.0GB (0 %)", "149B of 1000B (14 %) LOW"},
                      CapacityCase{"NothingFree", 1024, 1024, 0, 1073741824,
                                   "1.0GB of 1.0GB (100 %)", "0B of 1.0GB (0 %) LOW"},
                      CapacityCase{"Overbooked", 1024, 2560, 1073741824, 1073741824,
                                   "2.5GB of 1.0GB (250 %)", "1.0GB of 1.0GB (100 %)"},
                      // A count that overflows 64 bits once turned into bytes stays at the
                      // largest one.
                      CapacityCase{"HugeCountsClamp", 1, 9'000'000'000'000'000'000, INT64_MAX,
                                   INT64_MAX, "8388608TB of 1.0MB (9223372036854775807 %)",
                                   "8388608TB of 8388608TB (100 %)"}),
    [](const auto& c) { return c.param.name; });

// Tools that walk the tree read which token each command needs.
TEST(AdminTree, TokenKindsOfTheAdministrationCommands) {
  quarn::testing::CliFixture fx;
  sys::StringInput in;
  sys::StringOutput out, err;
  Env env = fx.env(in, out, err);
  auto root = NewRoot(env);
  std::map<std::string, std::string> kinds;
  std::vector<std::string> tops;
  for (const auto& top : root->commands()) {
    // Recorded before the filter below, as the positions checked at the end count all top-level
    // commands.
    tops.push_back(top->name());
    if (top->name() != "orgs" && top->name() != "tokens" && top->name() != "servers") continue;
    // The groups themselves must carry no token kind; it belongs to their subcommands.
    EXPECT_FALSE(top->annotations.contains("quarn.token")) << top->name();
    // at() throws for a subcommand without the annotation, so a forgotten one fails the test.
    for (const auto& sub : top->commands())
      kinds[sub->commandPath()] = sub->annotations.at("quarn.token");
  }
  // The whole map is compared, so a new subcommand in one of these three groups needs an entry
  // here.
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"quarn orgs create", "operator"},
                                                       {"quarn orgs limits", "operator"},
                                                       {"quarn orgs list", "org"},
                                                       {"quarn orgs notify", "org"},
                                                       {"quarn servers list", "operator"},
                                                       {"quarn tokens create", "org"},
                                                       {"quarn tokens list", "org"},
                                                       {"quarn tokens revoke", "org"}}));
  // Attached in their places among the others.
  ASSERT_GE(tops.size(), 3u);
  EXPECT_EQ(tops[1], "orgs");
  EXPECT_EQ(tops[2], "tokens");
  auto servers = std::find(tops.begin(), tops.end(), "servers");
  // Without this stop a missing `servers` would make the next check look at the last command
  // instead.
  ASSERT_NE(servers, tops.end());
  EXPECT_EQ(*(servers - 1), "volumes");
}

}  // namespace
}  // namespace quarn::cli
