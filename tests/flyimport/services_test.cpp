// Which http source becomes http, which check becomes http.check, and the
// warnings for everything dropped on the way.
#include <gtest/gtest.h>

#include "appconfig/flyimport/flyimport.h"
#include "fixtures.h"

namespace quarn::flyimport {
namespace {

using appconfig::Check;
using appconfig::Duration;
using appconfig::HTTP;
using namespace testing;
using Warnings = std::vector<std::string>;

// Turns whole seconds into a Duration through its own unit constant. The expected values are
// written this way even where the file says '1m', which becomes secs(60).
Duration secs(int64_t n) {
  return Duration{n * Duration::kSecond};
}
// A check after defaults: 15s, 5s and 10s unless the file said otherwise.
Check check(std::string path, Duration interval = secs(15), Duration timeout = secs(5),
            Duration grace = secs(10)) {
  // A case names only the values its file sets, in the order interval, timeout, grace. To change
  // the timeout alone, the interval must be repeated, as in check("/health", secs(15), secs(3)).
  return Check{
      .path = std::move(path), .interval = interval, .timeout = timeout, .gracePeriod = grace};
}
// The expected http section. Its domain list is empty in every case, so an import that filled in
// domains would fail the comparison.
HTTP http(int64_t port, bool force = false, std::optional<Check> c = std::nullopt) {
  return HTTP{.port = port, .forceHttps = force, .domains = {}, .check = std::move(c)};
}

// An empty want means that the import must produce no http section at all. It also decides which
// strategy sentence run expects, so a case does not list that sentence itself.
struct Case {
  const char* name;
  std::string toml;  // between "app = 'shop'" and an empty [build]
  Warnings before;   // warnings ahead of the strategy and scale sentences
  std::optional<HTTP> want;
};

// Builds a whole fly.toml around the case's text. The app line has to come first, since after a
// table header it would become a key of that table. The empty [build] goes last for the same
// reason: it would otherwise take in top-level keys such as services = [...]. It is there because
// a file without [build] gets an extra warning.
void run(const Case& c) {
  SCOPED_TRACE(c.name);
  FlyImport r = mustImport("app = 'shop'\n" + c.toml + "\n[build]\n");
  Warnings want = c.before;
  // The strategy depends on whether an http section came out: start-first with one, stop-first
  // without. That sentence and then the scale sentence close the list.
  want.push_back(c.want ? kStartFirstHttp : kStopFirstNoHttp);
  want.push_back(kScale);
  // Compares the complete list, so an extra, missing or reordered warning fails the case.
  EXPECT_EQ(r.Warnings, want);
  EXPECT_EQ(r.Config.http, c.want);
}

// The common ending of the warnings for a usable check that comes after the one already taken. All
// three tables of cases below use it, since http_service, services and top-level checks compete
// for the same single place.
const std::string kCheckOne = "Quarn runs one health check and http.check is already set.";

// Unsupported keys are reported in a fixed order whatever their order in the file, and unknown
// keys follow sorted by name: the file has zz before aa, the warnings have aa first.
TEST(HttpService, Sections) {
  // Durations may be text or a bare number of seconds, so timeout = 2 gives secs(2). A value that
  // cannot be read, such as 'soon', is dropped with a warning and the default of 15s stays. A
  // check that is dropped for its method does not take up the single place: after the POST check,
  // the second one with method 'get' is used, which also shows that the case of the method does
  // not matter. A type that is not a string is dropped, and the check still counts as http here.
  const Case cases[] = {
      {"port and force_https",
       "[http_service]\ninternal_port = 8080\nforce_https = true\n",
       {},
       http(8080, true)},
      {"force_https of the wrong type",
       "[http_service]\ninternal_port = 8080\nforce_https = 'yes'\n",
       {"http_service.force_https should be true or false and was dropped"},
       http(8080)},
      {"unsupported keys in their order, then unknown keys",
       "[http_service]\ninternal_port = 8080\nmachine_checks = []\ntls_options = {}\n"
       "http_options = {}\nconcurrency = { type = 'requests' }\nmin_machines_running = 0\n"
       "auto_start_machines = true\nauto_stop_machines = 'stop'\nzz = 1\naa = 2\n",
       {"http_service.auto_stop_machines is not supported yet and was dropped",
        "http_service.auto_start_machines is not supported yet and was dropped",
        "http_service.min_machines_running is not supported yet and was dropped",
        "http_service.concurrency is not supported yet and was dropped",
        "http_service.http_options is not supported yet and was dropped",
        "http_service.tls_options is not supported yet and was dropped",
        "http_service.machine_checks is not supported yet and was dropped",
        "unknown key http_service.aa was ignored", "unknown key http_service.zz was ignored"},
       http(8080)},
      {"the first usable check wins",
       "[http_service]\ninternal_port = 8080\n"
       "[[http_service.checks]]\npath = '/health'\ninterval = '30s'\ntimeout = 2\n"
       "grace_period = '1m'\n"
       "[[http_service.checks]]\npath = '/other'\nfoo = 1\n",
       {"http_service.checks[1] was dropped. " + kCheckOne,
        "unknown key http_service.checks[1].foo was ignored"},
       http(8080, false, check("/health", secs(30), secs(2), secs(60)))},
      {"a POST check is dropped without a word about its other keys",
       "[http_service]\ninternal_port = 8080\n"
       "[[http_service.checks]]\nmethod = 'POST'\npath = '/p'\nheaders = {}\nfoo = 1\n"
       "[[http_service.checks]]\nmethod = 'get'\npath = '/health'\n",
       {"http_service.checks[0] uses method POST. Only GET checks are supported, so it was "
        "dropped."},
       http(8080, false, check("/health"))},
      {"another protocol is named but the check stays",
       "[http_service]\ninternal_port = 8080\nchecks = [{ protocol = 'https', path = '/h' }]\n",
       {"http_service.checks[0] uses protocol https. Quarn checks over plain http inside the "
        "instance, so the protocol was dropped."},
       http(8080, false, check("/h"))},
      {"a check without a path",
       "[http_service]\ninternal_port = 8080\nchecks = [{ interval = '5s', foo = 1 }]\n",
       {"http_service.checks[0] has no path, so it was dropped"},
       http(8080)},
      {"a tcp check",
       "[http_service]\ninternal_port = 8080\nchecks = [{ type = 'tcp', port = 1 }]\n",
       {"http_service.checks[0] is a tcp check, which is not supported yet. It was dropped."},
       http(8080)},
      {"checks as one table",
       "[http_service]\ninternal_port = 8080\nchecks = { path = '/h' }\n",
       {},
       http(8080, false, check("/h"))},
      {"every other key of a check",
       "[http_service]\ninternal_port = 8080\n[[http_service.checks]]\ntype = 5\npath = '/h'\n"
       "interval = 'soon'\nheaders = { Host = 'x' }\ntls_skip_verify = true\n"
       "tls_server_name = 'x'\nprocesses = ['web']\nextra = 1\n",
       {"http_service.checks[0].type should be a string and was dropped",
        "http_service.checks[0].interval was dropped. \"soon\" is not a duration like 30s or 5m",
        "http_service.checks[0].headers was dropped. Quarn sends no custom headers with a check, "
        "and a 2xx or 3xx answer passes.",
        "http_service.checks[0].tls_skip_verify is not supported yet and was dropped",
        "http_service.checks[0].tls_server_name is not supported yet and was dropped",
        "http_service.checks[0].processes is not supported yet and was dropped",
        "unknown key http_service.checks[0].extra was ignored"},
       http(8080, false, check("/h"))},
      {"processes that are not all strings",
       "[http_service]\ninternal_port = 8080\nprocesses = ['web', 1]\n",
       {"http_service.processes should be a list of strings and was dropped"},
       http(8080)},
  };
  for (const Case& c : cases)
    run(c);
}

// In these cases an entry becomes the http section when it has public port 80 or 443 with the
// handler 'http' in a list. One raw entry has that handler on port 8080, another has 'HTTP' on
// port 80, and both are dropped. The raw sentence lists the public ports joined with commas, as in
// (public 80, 443), and leaves the list empty when there are none.
TEST(Services, Entries) {
  // Follows the protocol, the internal port and the public ports, which each case writes out. An
  // entry without a protocol is reported as tcp.
  const std::string rawTail = " and was dropped. Raw TCP is version 0.3.";
  // Used both when http_service set the port and when an earlier services entry did; the sentence
  // is the same.
  const std::string alreadySet =
      " was dropped. Quarn serves one http port and http_service already sets it.";
  // Warnings about the ports come first, then those about the entry's own keys, and the raw
  // sentence last. Numbers of the wrong type are reported and then read as 0, hence internal port
  // 0 (public 0). Handlers given as the plain text 'http' do not count as a handler, and no
  // warning says so. In the last case the text 'x' is left out before the entries are numbered, so
  // the table after it is services[0], not services[1]. An http entry that loses to an earlier one
  // is dropped without a word about its checks or their unknown keys.
  const Case cases[] = {
      {"http on 80 and 443",
       "[[services]]\ninternal_port = 8080\nprotocol = 'tcp'\n"
       "[[services.ports]]\nport = 80\nhandlers = ['http']\n"
       "[[services.ports]]\nport = 443\nhandlers = ['tls', 'http']\nforce_https = true\n",
       {},
       http(8080, true)},
      {"an http handler on another port is raw",
       "[[services]]\ninternal_port = 8080\n[[services.ports]]\nport = 8080\nhandlers = ['http']\n",
       {"services[0] is a raw tcp service on internal port 8080 (public 8080)" + rawTail},
       std::nullopt},
      {"udp",
       "[[services]]\nprotocol = 'udp'\ninternal_port = 53\n[[services.ports]]\nport = 53\n",
       {"services[0] is a raw udp service on internal port 53 (public 53)" + rawTail},
       std::nullopt},
      {"no ports at all",
       "[[services]]\ninternal_port = 5432\n",
       {"services[0] is a raw tcp service on internal port 5432 (public )" + rawTail},
       std::nullopt},
      {"handler names are case-sensitive",
       "[[services]]\ninternal_port = 80\n[[services.ports]]\nport = 80\nhandlers = ['HTTP']\n"
       "[[services.ports]]\nport = 443\nhandlers = ['tls']\n",
       {"services[0] is a raw tcp service on internal port 80 (public 80, 443)" + rawTail},
       std::nullopt},
      {"http_service comes first",
       "[http_service]\ninternal_port = 8080\n"
       "[[services]]\ninternal_port = 9000\nprocesses = 7\n"
       "[[services.ports]]\nport = 443\nhandlers = ['http']\n"
       "[[services.http_checks]]\npath = '/x'\nbogus = 1\n",
       {"services[0].processes should be a list of strings and was dropped",
        "services[0]" + alreadySet},
       http(8080)},
      {"the first http entry wins",
       "[[services]]\ninternal_port = 8080\n[[services.ports]]\nport = 80\nhandlers = ['http']\n"
       "[[services]]\ninternal_port = 9090\n[[services.ports]]\nport = 443\nhandlers = ['http']\n",
       {"services[1]" + alreadySet},
       http(8080)},
      {"every other key of an entry and its ports",
       "[[services]]\ninternal_port = 8080\nscript_checks = []\ntcp_checks = []\n"
       "concurrency = {}\nauto_stop_machines = true\nauto_start_machines = true\n"
       "min_machines_running = 1\nother = 1\n"
       "[[services.ports]]\nport = 443\nstart_port = 1\nend_port = 2\nhandlers = 'http'\n"
       "proxy_proto_options = {}\nhttp_options = {}\ntls_options = {}\n",
       {"services[0].ports.tls_options is not supported yet and was dropped",
        "services[0].ports.http_options is not supported yet and was dropped",
        "services[0].ports.proxy_proto_options is not supported yet and was dropped",
        "unknown key services[0].ports.end_port was ignored",
        "unknown key services[0].ports.start_port was ignored",
        "services[0].tcp_checks is not supported yet and was dropped",
        "services[0].script_checks is not supported yet and was dropped",
        "services[0].concurrency is not supported yet and was dropped",
        "services[0].auto_stop_machines is not supported yet and was dropped",
        "services[0].auto_start_machines is not supported yet and was dropped",
        "services[0].min_machines_running is not supported yet and was dropped",
        "unknown key services[0].other was ignored",
        "services[0] is a raw tcp service on internal port 8080 (public 443)" + rawTail},
       std::nullopt},
      {"port values of the wrong type",
       "[[services]]\ninternal_port = '80'\n[[services.ports]]\nport = '443'\n"
       "force_https = 1\nhandlers = ['http']\n",
       {"services[0].internal_port should be a whole number and was dropped",
        "services[0].ports.port should be a whole number and was dropped",
        "services[0].ports.force_https should be true or false and was dropped",
        "services[0] is a raw tcp service on internal port 0 (public 0)" + rawTail},
       std::nullopt},
      {"checks of the http entry, after its own warnings",
       "[[services]]\ninternal_port = 8080\nfoo = 1\n"
       "[[services.ports]]\nport = 443\nhandlers = ['tls', 'http']\n"
       "[[services.http_checks]]\npath = '/up'\ninterval = 10\n"
       "[[services.http_checks]]\npath = '/up2'\nbar = 2\n",
       {"unknown key services[0].foo was ignored",
        "services[0].http_checks[1] was dropped. " + kCheckOne,
        "unknown key services[0].http_checks[1].bar was ignored"},
       http(8080, false, check("/up", secs(10)))},
      {"elements that are not tables",
       "services = ['x', { internal_port = 1 }]\n",
       {"services should be a table and was dropped",
        "services[0] is a raw tcp service on internal port 1 (public )" + rawTail},
       std::nullopt},
  };
  for (const Case& c : cases)
    run(c);
}

// The entry counts as http because of port 80 and its handler, so it is not dropped as raw. Its
// missing internal port is read as 0, and the final validation refuses that value, so the whole
// import fails instead of giving a warning.
TEST(Services, AnHttpEntryWithoutInternalPortFailsValidation) {
  Result<FlyImport> r =
      ImportFly("app = 'shop'\n[[services]]\n[[services.ports]]\nport = 80\nhandlers = ['http']\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(),
            "the imported config is not valid: http.port 0 must be between 1 and 65535");
}

// The path is carried over unchanged, without adding the leading slash. The validator then refuses
// it and the import fails, unlike a check with no path, which is dropped with a warning.
TEST(Services, ABadCheckPathFailsValidation) {
  Result<FlyImport> r = ImportFly(
      "app = 'shop'\n[http_service]\ninternal_port = 8080\nchecks = [{ path = 'health' }]\n");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(),
            "the imported config is not valid: http.check.path \"health\" must start with /");
}

// Top-level checks are looked at last, after those of http_service or of the http entry, and among
// themselves in name order. In the aa and zz case the file has zz first, yet aa is used and zz is
// dropped.
TEST(TopChecks, Checks) {
  // Gives a case an http port of 8080 for its checks to be compared with. Because it ends inside a
  // table, top-level text such as checks = 5 has to stand in front of it.
  const std::string service = "[http_service]\ninternal_port = 8080\n";
  // A check is kept only if its port is the http port. Port 443 against 8080 is dropped, while 0,
  // no port or a port of the wrong type all count as 8080. The lack of an http port is found
  // before the type is looked at: checks.a has no type and would be a tcp check, but its warning
  // speaks of the missing port. Its wrongly typed port is still reported first. A missing type and
  // an empty one both mean tcp.
  const Case cases[] = {
      {"without a type a check is tcp",
       service + "[checks.alive]\ngrace_period = '30s'\ninterval = '15s'\n",
       {"checks.alive is a tcp check, which is not supported yet. It was dropped."},
       http(8080)},
      {"an empty type is tcp too",
       service + "[checks.alive]\ntype = ''\npath = '/'\n",
       {"checks.alive is a tcp check, which is not supported yet. It was dropped."},
       http(8080)},
      {"another port",
       service + "[checks.web]\ntype = 'http'\nport = 443\npath = '/'\n",
       {"checks.web checks port 443, not the http port 8080, so it was dropped"},
       http(8080)},
      {"no http port, in name order",
       "[checks.b]\ntype = 'http'\n[checks.a]\nport = 'x'\n",
       {"checks.a.port should be a whole number and was dropped",
        "checks.a was dropped. The app has no http port to check.",
        "checks.b was dropped. The app has no http port to check."},
       std::nullopt},
      {"an http check on the http port",
       service + "[checks.web]\ntype = 'http'\nport = 8080\npath = '/health'\nmethod = 'GET'\n"
                 "timeout = '3s'\nfoo = 1\n",
       {"unknown key checks.web.foo was ignored"},
       http(8080, false, check("/health", secs(15), secs(3)))},
      {"port 0 is the http port",
       service + "[checks.web]\ntype = 'http'\nport = 0\npath = '/h'\n",
       {},
       http(8080, false, check("/h"))},
      {"a port of the wrong type counts as the http port",
       service + "[checks.w]\ntype = 'http'\nport = '9999'\npath = '/h'\n",
       {"checks.w.port should be a whole number and was dropped"},
       http(8080, false, check("/h"))},
      {"http_service checks come first",
       "[http_service]\ninternal_port = 8080\nchecks = [{ path = '/first' }]\n"
       "[checks.web]\ntype = 'http'\npath = '/x'\nextra = 1\n",
       {"checks.web was dropped. " + kCheckOne, "unknown key checks.web.extra was ignored"},
       http(8080, false, check("/first"))},
      {"the checks of an http entry come before top-level checks",
       "[[services]]\ninternal_port = 8080\nhttp_checks = [{ path = '/a' }]\n"
       "ports = [{ port = 80, handlers = ['http'] }]\n"
       "[checks.web]\ntype = 'http'\npath = '/b'\n",
       {"checks.web was dropped. " + kCheckOne},
       http(8080, false, check("/a"))},
      {"name order decides between top-level checks",
       service +
           "[checks.zz]\ntype = 'http'\npath = '/z'\n[checks.aa]\ntype = 'http'\npath = '/a'\n",
       {"checks.zz was dropped. " + kCheckOne},
       http(8080, false, check("/a"))},
      {"an entry that is not a table",
       service + "[checks]\nx = 5\n",
       {"checks.x should be a table and was dropped"},
       http(8080)},
      {"checks that are not a table",
       "checks = 5\n" + service,
       {"checks should be a table and was dropped"},
       http(8080)},
  };
  for (const Case& c : cases)
    run(c);
}

}  // namespace
}  // namespace quarn::flyimport
