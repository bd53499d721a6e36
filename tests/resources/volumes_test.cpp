/*
 * Runs the volumes commands in-process and checks their exit status, what they print and the
 * requests that reach the local server. A test registers an answer for a route, calls run(), and
 * then reads server.requests(), so a command that uses the wrong method or path gets the server's
 * 404 instead of the prepared answer. Where a command has to stop early, the test checks that no
 * request arrived. Status 2 goes with wrong calls, which end in a usage hint, and status 1 with
 * later failures, such as a refusal by the API or a name that was not confirmed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "case_name.h"
#include "resources/resources_fixture.h"

namespace quarn::cli {
namespace {

using quarn::testing::ResourcesTest;
using quarn::testing::UsageCase;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class VolumesUsage : public ResourcesTest, public ::testing::WithParamInterface<UsageCase> {};

// No settings and no quarn.toml: wrong calls and bad sizes are reported
// before an app or a token is looked for.
TEST_P(VolumesUsage, IsReportedBeforeAnythingElse) {
  // With the settings in place, a command that looked for the token first would find it and go on
  // to the same message, so the order of the checks could not be seen.
  fx.vars.clear();
  auto r = run(GetParam().args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_TRUE(server.requests().empty());
}

// "list" takes no argument, so an extra word counts as an unknown command, while "create" and
// "destroy" take one and report how many they got. An empty --size is treated like a missing one.
// "-1gb" is read as the value of --size although it starts with a dash, and then fails as a size.
// The "1 t" case passes -a web, so the missing app cannot be what stops it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumesUsage,
    ::testing::Values(
        UsageCase{{"volumes", "resize", "data"},
                  "Error: unknown command \"resize\" for \"quarn volumes\"\n"
                  "Run 'quarn volumes --help' for usage.\n"},
        UsageCase{{"volumes", "list", "data"},
                  "Error: unknown command \"data\" for \"quarn volumes list\"\n"
                  "Run 'quarn volumes list --help' for usage.\n"},
        UsageCase{{"volumes", "create"},
                  "Error: accepts 1 arg(s), received 0\n"
                  "Run 'quarn volumes create --help' for usage.\n"},
        UsageCase{{"volumes", "destroy", "data", "logs"},
                  "Error: accepts 1 arg(s), received 2\n"
                  "Run 'quarn volumes destroy --help' for usage.\n"},
        UsageCase{{"volumes", "create", "data", "--size", "1.5gb"},
                  "Error: \"1.5gb\" is not a size like 256mb or 1gb\n"
                  "Run 'quarn volumes create --help' for usage.\n"},
        // The size is checked before the named config file is read.
        UsageCase{{"volumes", "create", "data", "--size", "-1gb", "--config", "missing.toml"},
                  "Error: \"-1gb\" is not a size like 256mb or 1gb\n"
                  "Run 'quarn volumes create --help' for usage.\n"},
        UsageCase{{"volumes", "extend", "data"},
                  "Error: --size is required, for example --size 2gb\n"
                  "Run 'quarn volumes extend --help' for usage.\n"},
        UsageCase{{"volumes", "extend", "data", "--size", ""},
                  "Error: --size is required, for example --size 2gb\n"
                  "Run 'quarn volumes extend --help' for usage.\n"},
        UsageCase{{"volumes", "extend", "data", "--size", "1 t", "-a", "web"},
                  "Error: \"1 t\" is not a size like 256mb or 1gb\n"
                  "Run 'quarn volumes extend --help' for usage.\n"},
        UsageCase{{"volumes", "list"},
                  "Error: no app given. Pass -a <app> or run in a directory that has quarn.toml\n"
                  "Run 'quarn volumes list --help' for usage.\n"},
        // The app is resolved before anyone is asked to type a name.
        UsageCase{{"volumes", "destroy", "data"},
                  "Error: no app given. Pass -a <app> or run in a directory that has quarn.toml\n"
                  "Run 'quarn volumes destroy --help' for usage.\n"}),
    quarn::testing::ArgsCase());

// Tools that walk the tree learn that destroying a volume needs an
// organisation token.
TEST(VolumesTree, DestroyNeedsAnOrganisationToken) {
  quarn::testing::CliFixture fx;
  sys::StringInput in;
  sys::StringOutput out, err;
  Env env = fx.env(in, out, err);
  auto root = NewRoot(env);
  // Points into the tree, so it may be used only while `root` is alive. It stays null when either
  // level of the search finds no match.
  const cmdline::Command* destroy = nullptr;
  for (const auto& top : root->commands()) {
    if (top->name() != "volumes") continue;
    for (const auto& sub : top->commands())
      if (sub->name() == "destroy") destroy = sub.get();
  }
  // Has to be an ASSERT, since the next line dereferences the pointer. A missing annotation makes
  // at() throw, which GoogleTest reports as a failure too.
  ASSERT_NE(destroy, nullptr);
  EXPECT_EQ(destroy->annotations.at("quarn.token"), "org");
}

using VolumesHelp = ResourcesTest;

// Without a subcommand the group prints its help on standard output and succeeds, unlike an
// unknown subcommand, which ends with status 2. The subcommands appear in alphabetical order.
TEST_F(VolumesHelp, GroupAloneListsItsSubcommands) {
  auto r = run({"volumes"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "List, create, extend and destroy an app's volumes\n"
            "\n"
            "Usage:\n"
            "  quarn volumes [flags]\n"
            "  quarn volumes [command]\n"
            "\n"
            "Available Commands:\n"
            "  create      Make an empty volume before the first deploy, for example to copy data "
            "into it\n"
            "  destroy     Delete a volume and every file in it\n"
            "  extend      Grow a volume, for example to 2gb. It grows while the instance runs\n"
            "  list        List the volumes of an app\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for volumes\n"
            "\n"
            "Use \"quarn volumes [command] --help\" for more information about a command.\n");
}

// The help of "create" is compared in full and so fixes the layout, the order of the flags and the
// column of their texts. The other three are checked only for the lines that set them apart, such
// as --size in the usage line of "extend", where it is required.
TEST_F(VolumesHelp, SubcommandsShowTheirFlags) {
  auto create = run({"volumes", "create", "--help"});
  EXPECT_EQ(create.out,
            "Make an empty volume before the first deploy, for example to copy data into it\n"
            "\n"
            "Usage:\n"
            "  quarn volumes create <name> [flags]\n"
            "\n"
            "Flags:\n"
            "  -a, --app string      App name. Default: the app in quarn.toml\n"
            "      --config string   Config file to read the app name from. Default: "
            "quarn.toml\n"
            "  -h, --help            help for create\n"
            "      --region string   Only place it on a server in this region\n"
            "      --size string     Size, for example 1gb or 10gb. Default 1gb\n");
  auto extend = run({"volumes", "extend", "-h"});
  EXPECT_THAT(extend.out, HasSubstr("  quarn volumes extend <name> --size <size> [flags]\n"));
  EXPECT_THAT(extend.out, HasSubstr("      --size string     The new size, larger than the "
                                    "current one, for example 2gb\n"));
  auto destroy = run({"volumes", "destroy", "-h"});
  EXPECT_THAT(destroy.out, HasSubstr("  -y, --yes             Do not ask for confirmation\n"));
  auto list = run({"volumes", "list", "-h"});
  EXPECT_THAT(list.out, HasSubstr("      --json            Print the API answer as JSON\n"));
}

using VolumesList = ResourcesTest;

// Used space with and without a known size, the percentage rounded down,
// empty server, region and instance, a missing time and a failure message.
TEST_F(VolumesList, TableShowsUsedSpaceAndStates) {
  // For "data", 1610612736 bytes are 1536MB and 75% of 2147483648. "cache" uses 5.5MB, shown as
  // 5MB, and its size_bytes of 0 leaves the percentage out, as there is nothing to divide by. For
  // "uploads_archive", 999 of 1000 bytes are 99.9%, shown as 99%, and less than one whole MB.
  server.answerJSON(
      "GET", "/v1/apps/web/volumes", 200,
      R"({"volumes":[)"
      R"({"id":"vol_1","app":"web","name":"data","server":"srv-1","region":"fra","size":"2gb",)"
      R"("size_bytes":2147483648,"used":1610612736,"state":"ready","instance":"web-1",)"
      R"("created_at":"2026-12-15T13:41:30Z"},)"
      R"({"id":"vol_22","app":"web","name":"cache","server":"","region":"","size":"1gb",)"
      R"("size_bytes":0,"used":5767168,"state":"pending"},)"
      R"({"id":"vol_3","app":"web","name":"uploads_archive","server":"srv-2","region":"ams",)"
      R"("size":"1gb","size_bytes":1000,"used":999,"state":"failed",)"
      R"("message":"no room on srv-2","created_at":"2027-01-01T00:00:00Z"}]})");
  auto r = run({"volumes", "list", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  // An empty server stays blank, while an empty region and a missing instance or time become "-".
  // Times are shown without seconds and two hours ahead of the UTC in the answer: 13:41:30Z
  // becomes 15:41. A failure message follows the state after a colon.
  EXPECT_EQ(r.out,
            "NAME             ID      SIZE  USED          SERVER  REGION  INSTANCE  CREATED      "
            "     STATE\n"
            "data             vol_1   2gb   1536MB (75%)  srv-1   fra     web-1     2026-12-15 "
            "15:41  ready\n"
            "cache            vol_22  1gb   5MB                   -       -         -            "
            "     pending\n"
            "uploads_archive  vol_3   1gb   0MB (99%)     srv-2   ams     -         2027-01-01 "
            "02:00  failed: no room on srv-2\n");
  EXPECT_EQ(r.err, "");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/volumes");
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-123");
}

// A report that multiplied past 64 bits must not wrap around.
TEST_F(VolumesList, HugeUseOfATinyVolumeStaysPositive) {
  // The used value is 2^63 - 1, so multiplying it by 100 for the percentage does not fit in 64
  // bits. With a size of one byte the percentage is 100 times the value, yet the expected text
  // caps it at the value itself. Divided by 2^20 and rounded down, the same value gives
  // 8796093022207MB.
  server.answerJSON("GET", "/v1/apps/web/volumes", 200,
                    R"({"volumes":[{"id":"vol_1","name":"data","server":"srv-1","region":"fra",)"
                    R"("size":"1b","size_bytes":1,"used":9223372036854775807,"state":"ready"}]})");
  auto r = run({"volumes", "list", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME  ID     SIZE  USED                                    SERVER  REGION  INSTANCE  "
            "CREATED  STATE\n"
            "data  vol_1  1b    8796093022207MB (9223372036854775807%)  srv-1   fra     -         "
            "-        ready\n");
}

TEST_F(VolumesList, EmptyListPrintsTheHeaderForTheAppOfTheConfigFile) {
  // run() gets no -a here, so "shop" can come only from this file in the current folder. The
  // unknown key under [build] must not stop a command that needs just the app name.
  fx.dir.write("quarn.toml", "app = \"shop\"\n[build]\nunknown = 1\n");
  server.answerJSON("GET", "/v1/apps/shop/volumes", 200, R"({"volumes":[]})");
  auto r = run({"volumes", "list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "NAME  ID  SIZE  USED  SERVER  REGION  INSTANCE  CREATED  STATE\n");
}

TEST_F(VolumesList, JsonPrintsTheAnswerOnly) {
  // The fields are printed anew rather than copied from the answer: "zone", which the client does
  // not know, is dropped. The empty region and the zero in "used" stay, the absent instance is not
  // added, and the time remains in UTC, unlike in the table.
  server.answerJSON("GET", "/v1/apps/web/volumes", 200,
                    R"({"volumes":[{"id":"vol_1","app":"web","name":"data","server":"srv-1",)"
                    R"("region":"","size":"1gb","size_bytes":1073741824,"used":0,)"
                    R"("state":"ready","created_at":"2026-12-15T13:41:30Z","zone":"b"}]})");
  auto r = run({"volumes", "list", "-a", "web", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"volumes\": [\n"
            "    {\n"
            "      \"id\": \"vol_1\",\n"
            "      \"app\": \"web\",\n"
            "      \"name\": \"data\",\n"
            "      \"server\": \"srv-1\",\n"
            "      \"region\": \"\",\n"
            "      \"size\": \"1gb\",\n"
            "      \"size_bytes\": 1073741824,\n"
            "      \"used\": 0,\n"
            "      \"state\": \"ready\",\n"
            "      \"created_at\": \"2026-12-15T13:41:30Z\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST_F(VolumesList, ApiErrorEndsTheCommand) {
  // The message is built from "detail" and the HTTP status; "title" does not appear. Standard
  // output stays empty, so not even the table header is printed before the answer is known to be
  // good.
  server.answerJSON("GET", "/v1/apps/ghost/volumes", 404,
                    R"({"title":"Not Found","detail":"app ghost not found"})");
  auto r = run({"volumes", "list", "-a", "ghost"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: app ghost not found (HTTP 404)\n");
}

using VolumesCreate = ResourcesTest;

// The size passes the local check and still goes exactly as typed; the line
// names what the API answered.
TEST_F(VolumesCreate, SendsTheSizeAsTypedAndPrintsTheAnswer) {
  // The answer says "10gb" where the user typed "10 GB", so the printed line shows which of the
  // two it took. The server name too can come only from the answer.
  server.answerJSON("POST", "/v1/apps/web/volumes", 201,
                    R"({"id":"vol_9","app":"web","name":"data","server":"srv-4","region":"fra",)"
                    R"("size":"10gb","size_bytes":10737418240,"used":0,"state":"pending"})");
  auto r = run({"volumes", "create", "data", "-a", "web", "--size", "10 GB", "--region", "fra"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Created volume data (vol_9, 10gb) for web on srv-4. Instances that mount it run on "
            "that server.\n");
  EXPECT_EQ(r.err, "");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/volumes");
  // Comparing parsed JSON ignores the order of keys and spacing but not extra keys, so a field
  // added to the request has to be added here.
  EXPECT_EQ(nlohmann::json::parse(reqs[0].body),
            nlohmann::json({{"name", "data"}, {"size", "10 GB"}, {"region", "fra"}}));
}

TEST_F(VolumesCreate, LeavesSizeAndRegionToTheServer) {
  server.answerJSON("POST", "/v1/apps/web/volumes", 201,
                    R"({"id":"vol_9","name":"data","server":"srv-1","size":"1gb"})");
  // The 1gb in the output is the server's choice, read from its answer. The client does not fill
  // in the default that its help text names.
  auto r = run({"volumes", "create", "data", "-a", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Created volume data (vol_9, 1gb) for web on srv-1. Instances that mount it run on "
            "that server.\n");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // A size or region key sent as an empty string would fail this comparison: flags that were not
  // given must be left out of the body.
  EXPECT_EQ(nlohmann::json::parse(reqs[0].body), nlohmann::json({{"name", "data"}}));
}

TEST_F(VolumesCreate, RefusalOfTheApiEndsTheCommand) {
  server.answerJSON("POST", "/v1/apps/web/volumes", 422,
                    R"({"title":"Unprocessable Entity","detail":"volume name Data is not valid"})");
  // The capital letter passes the client, which leaves the rules for names to the API; the refusal
  // is status 1 without a usage hint, not status 2.
  auto r = run({"volumes", "create", "Data", "-a", "web"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: volume name Data is not valid (HTTP 422)\n");
}

using VolumesExtend = ResourcesTest;

TEST_F(VolumesExtend, SendsTheSizeAndPrintsTheAnswer) {
  // The answer describes a volume that has yet to grow: "size" is already the new 2gb, while
  // "size_bytes" still holds 1 GiB and the state is pending. The printed line therefore has to
  // take its size from "size".
  server.answerJSON("POST", "/v1/apps/web/volumes/data/extend", 200,
                    R"({"id":"vol_1","name":"data","server":"srv-1","size":"2gb",)"
                    R"("size_bytes":1073741824,"state":"pending"})");
  auto r = run({"volumes", "extend", "data", "-a", "web", "--size", "2048MiB"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Volume data of web grows to 2gb. 'quarn volumes list' shows it ready when the server "
            "has done it.\n");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/v1/apps/web/volumes/data/extend");
  // "2048MiB" equals 2gb but travels unconverted; the client checks the form of a size and does
  // not rewrite it.
  EXPECT_EQ(nlohmann::json::parse(reqs[0].body), nlohmann::json({{"size", "2048MiB"}}));
}

// Shrinking is the API's to refuse, not the client's.
TEST_F(VolumesExtend, RefusalOfTheApiEndsTheCommand) {
  server.answerJSON("POST", "/v1/apps/web/volumes/data/extend", 422,
                    R"({"title":"Unprocessable Entity","detail":"data is already 2gb"})");
  auto r = run({"volumes", "extend", "data", "-a", "web", "--size", "1gb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: data is already 2gb (HTTP 422)\n");
  // The request has to reach the API once, which shows that the refusal came from there and that
  // it was not sent again.
  EXPECT_EQ(requestsWith("POST"), 1u);
}

class VolumesDestroy : public ResourcesTest {
 protected:
  // Holds for volume "data" of app "web" only; a test with another app spells out its own text.
  // There is no line end after the last blank, so an error printed next follows on the same line.
  static constexpr const char* kPrompt =
      "This deletes volume data of web and every file in it. It cannot be undone.\n"
      "Type the volume name to confirm: ";

  // The route is in place even for the tests that must not delete anything. A wrongly sent DELETE
  // would then succeed, and show in the status, the output and the recorded requests. The base
  // SetUp runs first, as it prepares the fixture and enters its folder.
  void SetUp() override {
    ResourcesTest::SetUp();
    server.answer("DELETE", "/v1/apps/web/volumes/data", 204, "");
  }
};

TEST_F(VolumesDestroy, RefusesWithoutTerminalOrYes) {
  fx.terminal = false;
  auto r = run({"volumes", "destroy", "data", "-a", "web"}, "data\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: refusing to destroy volume data without --yes, because standard input is not "
            "a terminal. Pass --yes to confirm\n");
  // The correct name is waiting on standard input and must be left there: without a terminal the
  // command refuses before it reads, so piped text can never confirm.
  EXPECT_EQ(unread, "data\n");
  EXPECT_TRUE(server.requests().empty());
}

struct TypedCase {
  std::string name;
  // The whole of standard input; an empty string means that the input ends at once.
  std::string input;
  bool destroyed;
};

class VolumesDestroyTyped : public VolumesDestroy,
                            public ::testing::WithParamInterface<TypedCase> {};

// The volume's name confirms, never the app's.
TEST_P(VolumesDestroyTyped, ComparesTheTrimmedLineWithTheVolumeName) {
  fx.terminal = true;
  auto r = run({"volumes", "destroy", "data", "-a", "web"}, GetParam().input);
  if (GetParam().destroyed) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Destroyed volume data of web. Its server deletes the data shortly.\n");
    // The question goes to standard error, which leaves standard output with nothing but the
    // result.
    EXPECT_EQ(r.err, kPrompt);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "DELETE");
    EXPECT_EQ(reqs[0].path, "/v1/apps/web/volumes/data");
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              std::string(kPrompt) + "Error: the name did not match, so nothing was destroyed\n");
    EXPECT_TRUE(server.requests().empty());
  }
}

// Blanks around the name are trimmed, so " \tdata \r\n" becomes "data" and confirms, as does a
// last line without a line end. Letter case counts, so "Data" does not. Input that ends at once is
// an empty name and destroys nothing.
INSTANTIATE_TEST_SUITE_P(Cases, VolumesDestroyTyped,
                         ::testing::Values(TypedCase{"Line", "data\n", true},
                                           TypedCase{"Blanks", " \tdata \r\n", true},
                                           TypedCase{"NoLineEnd", "data", true},
                                           TypedCase{"AppName", "web\n", false},
                                           TypedCase{"OtherCase", "Data\n", false},
                                           TypedCase{"NothingTyped", "", false}),
                         quarn::testing::NamedCase());

TEST_F(VolumesDestroy, YesSkipsTheQuestion) {
  for (const char* yes : {"--yes", "-y"}) {
    // A terminal is present, so the question would be asked if the flag did not prevent it. The
    // waiting "web" would be a wrong answer to it and end the command with status 1.
    fx.terminal = true;
    auto r = run({"volumes", "destroy", "data", "-a", "web", yes}, "web\n");
    EXPECT_EQ(r.status, 0) << yes << " " << r.err;
    EXPECT_EQ(r.out, "Destroyed volume data of web. Its server deletes the data shortly.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(unread, "web\n");
  }
  // Both rounds use the same server, so its record holds one DELETE for each spelling of the flag.
  EXPECT_EQ(requestsWith("DELETE"), 2u);
}

// The question comes first; the missing settings are reported after it.
TEST_F(VolumesDestroy, AsksBeforeLookingForTheToken) {
  // The app still comes from -a, so the command gets as far as the question; without it the call
  // would already end as a wrong one, with status 2. The typed name is right, which leaves the
  // missing settings as the only cause of the failure.
  fx.vars.clear();
  fx.terminal = true;
  auto r = run({"volumes", "destroy", "data", "-a", "web"}, "data\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith(std::string(kPrompt) + "Error: no API URL is set"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(VolumesDestroy, PromptNamesTheAppOfTheConfigFile) {
  fx.terminal = true;
  // The file lies in a subfolder under another name, so it is found only through --config. The app
  // read from it has to show up in the question and in the result line.
  std::string config = fx.dir.write("apps/shop.toml", "app = \"shop\"\n");
  server.answer("DELETE", "/v1/apps/shop/volumes/data", 204, "");
  auto r = run({"volumes", "destroy", "data", "--config", config}, "data\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "This deletes volume data of shop and every file in it. It cannot be undone.\n"
            "Type the volume name to confirm: ");
  EXPECT_EQ(r.out, "Destroyed volume data of shop. Its server deletes the data shortly.\n");
}

TEST_F(VolumesDestroy, UnknownVolumeIsTheApiError) {
  // SetUp prepares only the route for "data". Without a route of its own, "logs" would get the
  // server's default 404 with an empty body, which has no detail for the message to show.
  server.answerJSON("DELETE", "/v1/apps/web/volumes/logs", 404,
                    R"({"title":"Not Found","detail":"volume logs not found"})");
  auto r = run({"volumes", "destroy", "logs", "-a", "web", "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: volume logs not found (HTTP 404)\n");
}

}  // namespace
}  // namespace quarn::cli
