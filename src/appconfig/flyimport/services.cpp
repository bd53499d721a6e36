/*
 * Maps Fly's http_service, services and top-level checks onto the single cfg_.http and its one
 * optional check. The first service or check to claim a place keeps it, and later ones are dropped
 * with a warning. httpService assigns cfg_.http without looking, while service gives way to an
 * existing one, so httpService has to run first. topChecks compares against the final http port
 * and therefore comes last. Process names of the accepted service go to httpGroups_, which
 * mainGroup uses to choose the main group.
 */
#include <fmt/format.h>

#include "appconfig/flyimport/importer.h"
#include "base/text.h"

namespace quarn::flyimport {

using appconfig::Check;

void FlyImporter::httpService(std::optional<Table> section) {
  if (!section) return;
  Table& t = *section;
  std::optional<int64_t> port = integer(t, "internal_port", "http_service.internal_port");
  // A missing port is an error and not a warning: err_ is set and cfg_.http stays empty.
  if (!port) {
    err_ = Error::plain(
        "http_service has no internal_port. Add internal_port = <port> and run the import again");
    return;
  }
  cfg_.http = appconfig::HTTP{.port = *port, .forceHttps = false, .domains = {}, .check = {}};
  if (auto force = boolean(t, "force_https", "http_service.force_https")) {
    cfg_.http->forceHttps = *force;
  }
  std::vector<Table> checks = tables(t, "checks", "http_service.checks");
  for (size_t i = 0; i < checks.size(); ++i) {
    std::string path = fmt::format("http_service.checks[{}]", i);
    std::optional<Check> check = checkTable(checks[i], path);
    // checkTable has already warned about a rejected check. Emptying its table keeps leftovers
    // from going through keys that were dropped with it.
    if (!check) checks[i].clear();
    addCheck(std::move(check), path);
    leftovers(checks[i], path);
  }
  if (auto it = t.find("processes"); it != t.end()) {
    // The value is moved out before the erase, which would destroy it, and the key is gone by the
    // time leftovers sees the table.
    Value names = std::move(it->second);
    t.erase(it);
    for (std::string& name : stringList(names, "http_service.processes")) {
      httpGroups_.push_back(std::move(name));
    }
  }
  unsupported(t, "http_service",
              {"auto_stop_machines", "auto_start_machines", "min_machines_running", "concurrency",
               "http_options", "tls_options", "machine_checks"});
  leftovers(t, "http_service");
}

// Takes all keys out of the table and calls leftovers before deciding whether the service is kept,
// so the handling of unknown keys does not depend on that decision.
void FlyImporter::service(Table& t, size_t index) {
  const std::string p = fmt::format("services[{}]", index);
  const std::string portsPath = p + ".ports";
  int64_t internalPort = integer(t, "internal_port", p + ".internal_port").value_or(0);
  std::string protocol = str(t, "protocol", p + ".protocol").value_or("");

  bool isHttp = false;
  bool forceHttps = false;
  std::vector<std::string> publicPorts;
  for (Table& port : tables(t, "ports", portsPath)) {
    int64_t number = integer(port, "port", portsPath + ".port").value_or(0);
    publicPorts.push_back(std::to_string(number));
    if (auto it = port.find("handlers"); it != port.end()) {
      // A service counts as http only when port 80 or 443 lists the http handler. Port 443 with
      // tls and http qualifies; port 443 with tls alone, or port 8080 with http, does not.
      if (const Array* handlers = it->second.array(); handlers && (number == 80 || number == 443)) {
        for (const Value& handler : *handlers) {
          if (const std::string* h = handler.string(); h && *h == "http") isHttp = true;
        }
      }
      port.erase(it);
    }
    // One port that asks for https is enough to set it for the whole service.
    if (boolean(port, "force_https", portsPath + ".force_https").value_or(false)) {
      forceHttps = true;
    }
    unsupported(port, portsPath, {"tls_options", "http_options", "proxy_proto_options"});
    leftovers(port, portsPath);
  }

  std::vector<Table> httpChecks = tables(t, "http_checks", p + ".http_checks");
  std::vector<std::string> processNames;
  if (auto it = t.find("processes"); it != t.end()) {
    Value names = std::move(it->second);
    t.erase(it);
    processNames = stringList(names, p + ".processes");
  }
  unsupported(t, p,
              {"tcp_checks", "script_checks", "concurrency", "auto_stop_machines",
               "auto_start_machines", "min_machines_running"});
  leftovers(t, p);

  // Tested before the check for an existing http service, so a raw service is reported as raw in
  // either case.
  if (!isHttp) {
    // clang-format off
    warn(fmt::format("{} is a raw {} service on internal port {} (public {}) and was dropped. Raw TCP is version 0.3.", p, protocol.empty() ? "tcp" : protocol, internalPort, join(publicPorts, ", ")));
    // clang-format on
    return;
  }
  if (cfg_.http) {
    warn(fmt::format("{} was dropped. Quarn serves one http port and http_service already sets it.",
                     p));
    return;
  }
  cfg_.http =
      appconfig::HTTP{.port = internalPort, .forceHttps = forceHttps, .domains = {}, .check = {}};
  // Reached only by the accepted service, so the processes of a dropped one have no say in the
  // choice of the main group.
  for (std::string& name : processNames)
    httpGroups_.push_back(std::move(name));
  for (size_t k = 0; k < httpChecks.size(); ++k) {
    std::string path = fmt::format("{}.http_checks[{}]", p, k);
    std::optional<Check> check = checkTable(httpChecks[k], path);
    if (!check) httpChecks[k].clear();
    addCheck(std::move(check), path);
    leftovers(httpChecks[k], path);
  }
}

void FlyImporter::topChecks(std::optional<Table> checks) {
  if (!checks) return;
  for (auto& [name, value] : *checks) {
    const std::string path = "checks." + name;
    Table* t = value.table();
    if (!t) {
      typeWarning(path, "a table");
      continue;
    }
    std::optional<int64_t> port = integer(*t, "port", path + ".port");
    if (!cfg_.http) {
      t->clear();
      // No port, or port 0, means the http port. With http on 8080, a check on 9090 is dropped and
      // one without a port goes on. As above, the table is emptied so that leftovers has nothing
      // to go through.
      warn(fmt::format("{} was dropped. The app has no http port to check.", path));
    } else if (port && *port != 0 && *port != cfg_.http->port) {
      t->clear();
      warn(fmt::format("{} checks port {}, not the http port {}, so it was dropped", path, *port,
                       cfg_.http->port));
    } else {
      // checkTable reads a missing type as http, but a top-level check without one is taken as
      // tcp. Writing tcp into the table makes checkTable drop it with the usual warning about the
      // type.
      auto type = t->find("type");
      if (type == t->end() || !type->second.string() || type->second.string()->empty()) {
        (*t)["type"] = Value{std::string("tcp")};
      }
      std::optional<Check> check = checkTable(*t, path);
      if (!check) t->clear();
      addCheck(std::move(check), path);
    }
    leftovers(*t, path);
  }
}

// Returns nothing when the check has to be dropped, after exactly one warning with the reason:
// type first, then method, then path. A protocol other than http costs only that key, and the
// check goes on.
std::optional<Check> FlyImporter::checkTable(Table& t, const std::string& c) {
  if (auto type = str(t, "type", c + ".type"); type && *type != "http") {
    warn(fmt::format("{} is a {} check, which is not supported yet. It was dropped.", c, *type));
    return std::nullopt;
  }
  if (auto method = str(t, "method", c + ".method"); method && asciiLower(*method) != "get") {
    warn(fmt::format("{} uses method {}. Only GET checks are supported, so it was dropped.", c,
                     *method));
    return std::nullopt;
  }
  if (auto protocol = str(t, "protocol", c + ".protocol"); protocol && *protocol != "http") {
    // clang-format off
    warn(fmt::format("{} uses protocol {}. Quarn checks over plain http inside the instance, so the protocol was dropped.", c, *protocol));
    // clang-format on
  }
  Check check;
  check.path = str(t, "path", c + ".path").value_or("");
  if (check.path.empty()) {
    warn(fmt::format("{} has no path, so it was dropped", c));
    return std::nullopt;
  }
  // A duration that is absent leaves the default that Check itself carries.
  if (auto d = duration(t, "interval", c + ".interval")) check.interval = *d;
  if (auto d = duration(t, "timeout", c + ".timeout")) check.timeout = *d;
  if (auto d = duration(t, "grace_period", c + ".grace_period")) check.gracePeriod = *d;
  // erase returns the number of keys removed, so the warning appears only if headers was there.
  if (t.erase("headers")) {
    // clang-format off
    warn(fmt::format("{}.headers was dropped. Quarn sends no custom headers with a check, and a 2xx or 3xx answer passes.", c));
    // clang-format on
  }
  unsupported(t, c, {"tls_skip_verify", "tls_server_name", "processes"});
  return check;
}

// A non-empty check requires cfg_.http to be set, which the callers make sure of. An empty one
// leaves the place free, so if the first check of a list is rejected the second can still become
// the health check.
void FlyImporter::addCheck(std::optional<Check> check, const std::string& path) {
  if (!check) return;
  if (cfg_.http->check) {
    warn(fmt::format("{} was dropped. Quarn runs one health check and http.check is already set.",
                     path));
    return;
  }
  cfg_.http->check = std::move(*check);
}

}  // namespace quarn::flyimport
