// [[vm]] memory, [[mounts]] and the deploy section with the strategy each
// app ends up with.
#include <gtest/gtest.h>

#include "appconfig/flyimport/flyimport.h"
#include "fixtures.h"

namespace quarn::flyimport {
namespace {

using appconfig::Duration;
using appconfig::Mount;
using appconfig::Size;
using namespace testing;
using Warnings = std::vector<std::string>;

// The importer must agree that 1024 of these units make one gib, since the cases below equate 2048
// MB with gib(2).
Size mib(int64_t n) {
  return Size{n * Size::kMB};
}
Size gib(int64_t n) {
  return Size{n * Size::kGB};
}
// Takes the first list by value, so the table's case is left as it was. Order matters to the
// callers, which compare whole warning lists: the tail must come last.
Warnings plus(Warnings w, const Warnings& tail) {
  w.insert(w.end(), tail.begin(), tail.end());
  return w;
}

// Follows one app without process groups through the ways [[vm]] can state its memory. Where no
// usable memory is found, the size falls back to 256mb and the import still succeeds. A nonzero
// memory beats memory_mb, while memory = 0 counts as not given and lets memory_mb decide.
TEST(Machines, Memory) {
  struct Case {
    const char* name;
    std::string vm;
    // Warnings expected ahead of the two that each case here ends with: the strategy sentence and
    // the scale sentence.
    Warnings before;
    Size memory;
  };
  // The size limits follow from a signed 64-bit byte count. 8796093022208 is 2^43, and times 2^20
  // bytes that is 2^63, one more than the type holds, so 8796093022207 is the last count accepted.
  // Among several entries, one without processes beats those that name groups. If each names
  // groups, the first is used, and a lone entry sizes the app whatever group it names. Warnings
  // write vm[0] or vm[1] only when there are several entries, and plain vm otherwise.
  const Case cases[] = {
      {"integer MiB", "[[vm]]\nmemory = 512", {}, mib(512)},
      {"size notation", "[[vm]]\nmemory = '1gb'", {}, gib(1)},
      {"a bare number in text is MB", "[[vm]]\nmemory = '512'", {}, mib(512)},
      {"memory_mb", "[[vm]]\nmemory_mb = 2048", {}, gib(2)},
      {"memory_mb when memory gives nothing", "[[vm]]\nmemory = 0\nmemory_mb = 1024", {}, gib(1)},
      {"memory wins over memory_mb", "[[vm]]\nmemory = '2gb'\nmemory_mb = 512", {}, gib(2)},
      {"a single [vm] table", "[vm]\nmemory = 768", {}, mib(768)},
      {"memory that does not parse",
       "[[vm]]\nmemory = 'lots'",
       {"vm.memory \"lots\" was dropped. \"lots\" is not a size like 256mb or 1gb"},
       mib(256)},
      {"memory of the wrong type",
       "[[vm]]\nmemory = true",
       {"vm.memory should be a string and was dropped"},
       mib(256)},
      {"the largest MiB count a size holds",
       "[[vm]]\nmemory = 8796093022207",
       {},
       mib(8796093022207)},
      {"more MiB than a size holds",
       "[[vm]]\nmemory = 8796093022208",
       {"vm.memory = 8796093022208 was dropped. It is too large for a size."},
       mib(256)},
      {"more memory_mb than a size holds",
       "[[vm]]\nmemory_mb = 9223372036854775807",
       {"vm.memory_mb = 9223372036854775807 was dropped. It is too large for a size."},
       mib(256)},
      {"a size name alone",
       "[[vm]]\nsize = 'shared-cpu-1x'\ncpus = 2",
       {"vm.size \"shared-cpu-1x\" has no equivalent and was dropped. Memory defaults to 256mb. "
        "Set scale.memory to change it.",
        "vm.cpus = 2 was dropped. CPU limits are not supported yet."},
       mib(256)},
      {"a size name beside memory_mb",
       "[[vm]]\nsize = 'performance-2x'\nmemory_mb = 4096",
       {"vm.size \"performance-2x\" was dropped. Memory is set from vm.memory."},
       gib(4)},
      {"unsupported keys in their order, then unknown keys",
       "[[vm]]\nmemory = 512\nhost_dedication_id = 'x'\ngpus = 1\ngpu_kind = 'a100'\ncpu = 1\n"
       "cpu_kind = 'shared'\nzz = 1\nkernel_args = []",
       {"vm.cpu_kind is not supported yet and was dropped",
        "vm.cpu is not supported yet and was dropped",
        "vm.gpu_kind is not supported yet and was dropped",
        "vm.gpus is not supported yet and was dropped",
        "vm.host_dedication_id is not supported yet and was dropped",
        "unknown key vm.kernel_args was ignored", "unknown key vm.zz was ignored"},
       mib(512)},
      {"two entries without groups",
       "[[vm]]\nmemory = 512\ncpus = 1\n[[vm]]\nmemory = 1024\n",
       {"vm[0].cpus = 1 was dropped. CPU limits are not supported yet.",
        "vm[1] was dropped. An earlier [[vm]] entry already sizes the app."},
       mib(512)},
      {"one entry for a group the app does not have still sizes it",
       "[[vm]]\nmemory = 2048\nprocesses = ['worker']",
       {},
       gib(2)},
      {"of two entries for groups, the first sizes an app without groups",
       "[[vm]]\nmemory = 1024\nprocesses = ['a']\n[[vm]]\nmemory = 2048\nprocesses = 'b'\n",
       {"vm[1] applies to process groups b, which the app does not have, so it was dropped"},
       gib(1)},
      {"an entry for every group before one for some",
       "[[vm]]\nmemory = 1024\nprocesses = ['a', 'b']\n[[vm]]\nmemory = 2048\n",
       {"vm[0] applies to process groups a, b, which the app does not have, so it was dropped"},
       gib(2)},
      {"processes of the wrong type",
       "[[vm]]\nmemory = 1024\nprocesses = 5",
       {"vm.processes should be a list of strings and was dropped"},
       gib(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // [build] can come first because each c.vm opens its own table. The empty table keeps kNoBuild
    // out of the expected list.
    FlyImport r = mustImport("app = 'shop'\n[build]\n" + c.vm + "\n");
    // Comparing the whole list also catches extra warnings and a changed order. The case with
    // unsupported keys writes them in reverse to show that the importer's own order decides, with
    // unknown keys after them by name.
    EXPECT_EQ(r.Warnings, plus(c.before, {kStopFirstNoHttp, kScale}));
    EXPECT_EQ(r.Config.scale.memory, c.memory);
  }
}

// Checks how one [[mounts]] entry becomes a volume, which sizes fall back to 1gb, and how having a
// volume forces stop-first. The volume sentence comes after warnings about dropped keys and before
// the strategy sentence.
TEST(Mounts, Entries) {
  const std::string dataVolume = volumeSentence("\"data\"");
  struct Case {
    const char* name;
    std::string mounts;
    Warnings warnings;  // all of them but the scale sentence
    // Empty when the input yields no volume. The loop then skips its strategy check, and the
    // no-http warning in the case covers the strategy instead.
    std::vector<Mount> want;
  };
  // Builds the expected list for the volume that head describes, so these cases differ only in
  // size. Without a usable initial_size the expected size is gib(1).
  auto data = [](Size size) {
    return std::vector<Mount>{{.source = "data", .destination = "/data", .initialSize = size}};
  };
  // Ends in a newline with the [[mounts]] entry still open. A case can therefore append a key such
  // as initial_size to that entry, or start a new table such as [deploy].
  const std::string head = "[[mounts]]\nsource = 'data'\ndestination = '/data'\n";
  // The reason is passed without a final full stop, because the lambda adds one before naming the
  // default.
  auto dropped = [](std::string why) {
    return "mounts.initial_size was dropped: " + why + ". The default is 1gb.";
  };
  // A bare number here counts GiB, unlike vm.memory, where it counts MiB: initial_size = 10 and '
  // 10 ' both give gib(10). Zero differs by type, since '0' in text quietly takes the default
  // while the integer 0 is dropped with a warning. The upper limit is again 2^63 bytes: 8589934592
  // is 2^33, and times 2^30 it no longer fits. A second entry is dropped whole, so its unknown key
  // bar gives no warning of its own.
  const Case cases[] = {
      {"one volume", head, {dataVolume, kStopFirstMount}, data(gib(1))},
      {"a single [mounts] table",
       "[mounts]\nsource = 'data'\ndestination = '/data'\n",
       {dataVolume, kStopFirstMount},
       data(gib(1))},
      {"GiB as an integer",
       head + "initial_size = 10",
       {dataVolume, kStopFirstMount},
       data(gib(10))},
      {"GiB as a whole number in text",
       head + "initial_size = ' 10 '",
       {dataVolume, kStopFirstMount},
       data(gib(10))},
      {"the size notation",
       head + "initial_size = '10gb'",
       {dataVolume, kStopFirstMount},
       data(gib(10))},
      {"MB in the notation",
       head + "initial_size = '2048mb'",
       {dataVolume, kStopFirstMount},
       data(gib(2))},
      {"zero in text is the default",
       head + "initial_size = '0'",
       {dataVolume, kStopFirstMount},
       data(gib(1))},
      {"zero",
       head + "initial_size = 0",
       {dropped("0 is not a size like 1gb"), dataVolume, kStopFirstMount},
       data(gib(1))},
      {"negative",
       head + "initial_size = -1",
       {dropped("-1 is not a size like 1gb"), dataVolume, kStopFirstMount},
       data(gib(1))},
      {"a float",
       head + "initial_size = 1.5",
       {dropped("1.5 is not a size like 1gb"), dataVolume, kStopFirstMount},
       data(gib(1))},
      {"text that is no size",
       head + "initial_size = 'lots'",
       {dropped("\"lots\" is not a size like 256mb or 1gb"), dataVolume, kStopFirstMount},
       data(gib(1))},
      {"more GiB than a size holds",
       head + "initial_size = 8589934592",
       {dropped("8589934592 is too large for a size"), dataVolume, kStopFirstMount},
       data(gib(1))},
      {"unsupported keys in their order, then unknown keys",
       head +
           "scheduled_snapshots = true\nsnapshot_retention = 5\nauto_extend_size_limit = '10gb'\n"
           "auto_extend_size_increment = '1gb'\nauto_extend_size_threshold = 80\n"
           "processes = ['app']\nencrypted = false\n",
       {"mounts.processes is not supported yet and was dropped",
        "mounts.auto_extend_size_threshold is not supported yet and was dropped",
        "mounts.auto_extend_size_increment is not supported yet and was dropped",
        "mounts.auto_extend_size_limit is not supported yet and was dropped",
        "mounts.snapshot_retention is not supported yet and was dropped",
        "mounts.scheduled_snapshots is not supported yet and was dropped",
        "unknown key mounts.encrypted was ignored", dataVolume, kStopFirstMount},
       data(gib(1))},
      {"only the first of two is kept",
       "[[mounts]]\nsource = 'a'\ndestination = '/a'\nfoo = 1\n"
       "[[mounts]]\nsource = 'b'\ndestination = '/b'\nbar = 1\n",
       {"unknown key mounts[0].foo was ignored",
        "mounts[1] was dropped. An instance mounts one volume, so only the first entry was kept.",
        volumeSentence("\"a\""), kStopFirstMount},
       {{.source = "a", .destination = "/a", .initialSize = gib(1)}}},
      {"a rolling deploy becomes stop-first",
       head + "[deploy]\nstrategy = 'rolling'\n",
       {dataVolume,
        "deploy.strategy \"rolling\" was changed to stop-first, because two instances must never "
        "write one volume. The old instance stops before the new one starts, so each deploy has "
        "a few seconds of downtime, longer when the new image must be pulled."},
       data(gib(1))},
      {"stop-first needs no change",
       head + "[deploy]\nstrategy = 'stop-first'\n",
       {dataVolume, kStopFirstMount},
       data(gib(1))},
      {"a mount wins over http",
       head + "[http_service]\ninternal_port = 8080\n",
       {dataVolume, kStopFirstMount},
       data(gib(1))},
      {"mounts of the wrong type",
       "mounts = 'data'\n",
       {"mounts should be a table and was dropped", kStopFirstNoHttp},
       {}},
      {"the singular [mount] is unknown",
       "[mount]\nsource = 'data'\ndestination = '/data'\n",
       {"unknown key mount was ignored", kStopFirstNoHttp},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // [build] must follow c.mounts. One case is the bare key mounts = 'data', which TOML would
    // read as build.mounts if it came after the [build] header.
    FlyImport r = mustImport("app = 'shop'\n" + c.mounts + "\n[build]\n");
    EXPECT_EQ(r.Warnings, plus(c.warnings, {kScale}));
    EXPECT_EQ(r.Config.mounts, c.want);
    // Holds even for the cases that ask for rolling or serve http, because two instances must not
    // write the volume at once.
    if (!c.want.empty()) {
      EXPECT_EQ(r.Config.deploy.strategy, "stop-first");
    }
  }
}

// A size that cannot be read is dropped with a warning, but a volume that reads well and breaks
// Quarn's own limits must stop the import. Otherwise the user would get a config that Quarn
// refuses later.
TEST(Mounts, VolumesThatQuarnRefusesFailTheImport) {
  struct Case {
    std::string mount, error;
  };
  // Sizes must lie between 1gb and 500gb, so '500mb' is too small and the integer 501, read as
  // 501gb, is too large. A missing destination is reported as an empty path rather than as a
  // missing key.
  const Case cases[] = {
      {"source = 'data'\ndestination = '/data'\ninitial_size = '500mb'",
       "mounts.initial_size: volume size 500mb must be between 1gb and 500gb"},
      {"source = 'data'\ndestination = '/data'\ninitial_size = 501",
       "mounts.initial_size: volume size 501gb must be between 1gb and 500gb"},
      {"source = 'My-Data'\ndestination = '/data'",
       "mounts.source \"My-Data\" must be at most 30 lowercase letters, digits and underscores"},
      {"source = 'data'",
       "mounts.destination \"\" must be an absolute path such as /data, not / and without a "
       "trailing slash"},
  };
  for (const Case& c : cases) {
    // Calls ImportFly directly, since mustImport would count the expected failure as a failed
    // test.
    Result<FlyImport> r = ImportFly("app = 'shop'\n[[mounts]]\n" + c.mount + "\n[build]\n");
    // Must be an ASSERT, because the next line reads error(), which needs a failed result. It ends
    // the whole test, so later cases do not run after an unexpected success.
    ASSERT_FALSE(r.has_value()) << c.mount;
    EXPECT_EQ(r.error().text(), "the imported config is not valid: " + c.error);
  }
}

// Covers the strategy for apps without volumes. Rolling, given or assumed, turns into start-first
// with http and stop-first without it. Bluegreen and canary become start-first whether or not
// there is http, and the strategies Quarn has itself are kept as written.
TEST(Deploy, StrategyAndKeys) {
  // Must match the last sentence of kStartFirstHttp, which spells out the same advice in its own
  // text.
  const std::string neverTwice =
      "If the app must never run twice, for example because it runs cron jobs in process or "
      "holds the only connection to an outside service, set deploy.strategy = \"stop-first\".";
  // The strategy name appears twice in the sentence, as the quoted value and again before the word
  // strategy. Only bluegreen and canary take this path.
  auto changed = [&](std::string fly) {
    return "deploy.strategy \"" + fly + "\" was changed to start-first, because Quarn has no " +
           fly +
           " strategy. start-first starts each new instance and waits for its health check "
           "before it stops an old one, so two copies run for a moment. " +
           neverTwice;
  };
  // Placed before the [deploy] table in a case, it is enough to make the app serve http and so
  // switch what rolling turns into.
  const std::string http = "[http_service]\ninternal_port = 8080\n";
  // Follows the quoted value. Since the value is then read as rolling, the usual http or no-http
  // sentence must come after this one.
  const std::string notFly =
      " is not a Fly strategy and was dropped. It is read as rolling, Fly's default.";
  struct Case {
    const char* name;
    std::string toml;
    Warnings warnings;  // all of them but the scale sentence
    std::string strategy;
    // The default wait, so only cases that set a usable wait_timeout name another value. A value
    // that does not parse, such as 'x', must leave these five minutes in place.
    Duration waitTimeout = Duration{5 * Duration::kMinute};
  };
  // Strategy names are matched whole and with their case, so 'Rolling' and 'rolling-eyes' are both
  // unknown. A wait_timeout without a unit counts seconds, so 120 gives two minutes. The two
  // release command cases write their keys in opposite orders yet expect the same order of
  // warnings. A command given as a list is shown joined in brackets, as [a b].
  const Case cases[] = {
      {"rolling without http",
       "[deploy]\nstrategy = 'rolling'\n",
       {kStopFirstNoHttp},
       "stop-first"},
      {"rolling with http",
       http + "[deploy]\nstrategy = 'rolling'\n",
       {kStartFirstHttp},
       "start-first"},
      {"nothing said, with http", http, {kStartFirstHttp}, "start-first"},
      {"letter case matters",
       http + "[deploy]\nstrategy = 'Rolling'\n",
       {"deploy.strategy \"Rolling\"" + notFly, kStartFirstHttp},
       "start-first"},
      {"not a Fly strategy",
       "[deploy]\nstrategy = 'rolling-eyes'\n",
       {"deploy.strategy \"rolling-eyes\"" + notFly, kStopFirstNoHttp},
       "stop-first"},
      {"a strategy of the wrong type",
       "[deploy]\nstrategy = 5\n",
       {"deploy.strategy should be a string and was dropped", kStopFirstNoHttp},
       "stop-first"},
      {"bluegreen",
       http + "[deploy]\nstrategy = 'bluegreen'\n",
       {changed("bluegreen")},
       "start-first"},
      {"canary without http",
       "[deploy]\nstrategy = 'canary'\n",
       {changed("canary")},
       "start-first"},
      {"immediate",
       "[deploy]\nstrategy = 'immediate'\n",
       {"deploy.strategy is immediate, as on Fly. The old instances stop and the new ones start "
        "without waiting for health checks."},
       "immediate"},
      {"stop-first with http",
       http + "[deploy]\nstrategy = 'stop-first'\n",
       {"deploy.strategy is stop-first, as fly.toml says."},
       "stop-first"},
      {"start-first without http",
       "[deploy]\nstrategy = 'start-first'\n",
       {"deploy.strategy is start-first, as fly.toml says."},
       "start-first"},
      {"wait_timeout",
       "[deploy]\nwait_timeout = '10m'\n",
       {kStopFirstNoHttp},
       "stop-first",
       Duration{10 * Duration::kMinute}},
      {"wait_timeout in seconds",
       "[deploy]\nwait_timeout = 120\n",
       {kStopFirstNoHttp},
       "stop-first",
       Duration{2 * Duration::kMinute}},
      {"wait_timeout that does not parse",
       "[deploy]\nwait_timeout = 'x'\n",
       {"deploy.wait_timeout was dropped. \"x\" is not a duration like 30s or 5m",
        kStopFirstNoHttp},
       "stop-first"},
      {"release command and max_unavailable",
       "[deploy]\nmax_unavailable = 0.33\nrelease_command = 'bin/rails db:migrate'\n",
       {"deploy.release_command \"bin/rails db:migrate\" is not supported and was dropped. Run it "
        "from CI before quarn deploy.",
        "deploy.max_unavailable = 0.33 was dropped. Quarn replaces one instance at a time.",
        kStopFirstNoHttp},
       "stop-first"},
      {"a release command as a list",
       "[deploy]\nrelease_command = ['a', 'b']\nmax_unavailable = 2\n",
       {"deploy.release_command \"[a b]\" is not supported and was dropped. Run it from CI before "
        "quarn deploy.",
        "deploy.max_unavailable = 2 was dropped. Quarn replaces one instance at a time.",
        kStopFirstNoHttp},
       "stop-first"},
      {"unsupported and unknown keys",
       "[deploy]\nrelease_command_vm = {}\nrelease_command_timeout = '5m'\nother = 1\n",
       {"deploy.release_command_timeout is not supported yet and was dropped",
        "deploy.release_command_vm is not supported yet and was dropped",
        "unknown key deploy.other was ignored", kStopFirstNoHttp},
       "stop-first"},
      {"deploy of the wrong type",
       "deploy = 'x'\n",
       {"deploy should be a table and was dropped", kStopFirstNoHttp},
       "stop-first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // c.toml must stay ahead of [build] here too, because the case deploy = 'x' is a top-level key
    // and would otherwise land inside the build table.
    FlyImport r = mustImport("app = 'shop'\n" + c.toml + "\n[build]\n");
    EXPECT_EQ(r.Warnings, plus(c.warnings, {kScale}));
    EXPECT_EQ(r.Config.deploy.strategy, c.strategy);
    // Checked for each case, so a strategy or a bad key that disturbed the timeout would show up
    // as well.
    EXPECT_EQ(r.Config.deploy.waitTimeout, c.waitTimeout);
  }
}

}  // namespace
}  // namespace quarn::flyimport
