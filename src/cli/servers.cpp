/*
 * Lists the servers with their memory and disk use, then prints the warnings the API attached to
 * them. Two helpers turn a server record into table text, and both show "-" when the API library
 * can't give a percentage.
 */
#include "cli/servers.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "api/capacity.h"
#include "api/servers.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/settings.h"

namespace quarn::cli {

namespace {

// A MiB count from the server times 1,048,576 may not fit 64 bits.
__extension__ using Wide = __int128;

// Multiplies in 128 bits and then clamps, so an extreme count sticks at the 64-bit limit instead
// of wrapping. 2048 gives 2147483648, while 8796093022208 would be exactly 2^63 and becomes
// 9223372036854775807.
int64_t mibToBytes(int64_t mib) {
  return static_cast<int64_t>(std::clamp<Wide>(Wide{mib} * 1048576,
                                               std::numeric_limits<int64_t>::min(),
                                               std::numeric_limits<int64_t>::max()));
}

// Shows what instances take out of the memory meant for apps. The MEMORY column uses a different
// field, memoryMb, so the two totals need not match.
std::string memoryText(const api::Server& s) {
  std::optional<int64_t> percent = api::MemoryPercent(s);
  if (!percent) return "-";
  return fmt::format("{} of {} ({} %)", api::FormatBytes(mibToBytes(s.instanceMemoryMb)),
                     api::FormatBytes(mibToBytes(s.appMemoryMb)), *percent);
}

std::string diskText(const api::Server& s) {
  // This is the share still free, while memoryText gives the share in use: here a low number is
  // the bad one. 14 gets the LOW mark and 15 doesn't.
  std::optional<int64_t> free = api::DiskFreePercent(s);
  if (!free) return "-";
  std::string text = fmt::format("{} of {} ({} %)", api::FormatBytes(s.diskFreeBytes),
                                 api::FormatBytes(s.diskTotalBytes), *free);
  // Less than 15 % free; compared this way so no subtraction can overflow.
  if (*free < 15) text += " LOW";
  return text;
}

Status runList(const Env& env, cmdline::Command& cmd, bool json) {
  Result<client::Client> api = newClient(env);
  if (!api) return fail(api.error());
  api::ServerList list;
  Status st = api->call(cmd.context(), "GET", "/v1/servers", {}, {}, &list);
  if (!st) return st;
  if (json) return printJSON(*env.Stdout, list);
  std::vector<std::vector<std::string>> rows;
  for (const api::Server& s : list.servers) {
    std::string addresses = join(s.addresses, ",");
    rows.push_back({s.name, s.region, s.owner, s.state, fmt::format("{}", s.cpus),
                    fmt::format("{}MB", s.memoryMb), memoryText(s), diskText(s),
                    addresses.empty() ? "-" : addresses,
                    s.lastSeenAt ? fmtTime(*s.lastSeenAt) : "-"});
  }
  printTable(*env.Stdout,
             {"NAME", "REGION", "OWNER", "STATE", "CPUS", "MEMORY", "APP MEMORY USED", "DISK FREE",
              "ADDRESSES", "LAST SEEN"},
             rows);
  // Warnings are gathered for all servers and written below the finished table, so they don't
  // break up its columns. They bypass printTable and so need their own escapeControls. With --json
  // the function has already returned, and no such lines follow the JSON.
  std::string warnings;
  for (const api::Server& s : list.servers) {
    for (const std::string& w : s.warnings)
      warnings += "Warning: " + w + "\n";
  }
  *env.Stdout << escapeControls(warnings) << sys::flush;
  return {};
}

std::unique_ptr<cmdline::Command> newListCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("list", "List servers");
  // Shared with the callback, because the flag writes through this pointer after the function has
  // returned.
  auto json = std::make_shared<bool>(false);
  addJSONFlag(*cmd, json.get());
  cmd->args = args(cmdline::NoArgs());
  cmd->run = [&env, json](cmdline::Command& self, const std::vector<std::string>&) {
    return runList(env, self, *json);
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cmdline::Command> newServersCmd(const Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("servers", "Inspect servers (operator)");
  group(*cmd);
  cmd->addCommand(newListCmd(env));
  return cmd;
}

}  // namespace quarn::cli
