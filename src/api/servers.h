// The servers of the installation's fleet.
#pragma once

#include <cstdint>
#include <optional>

#include "api/record.h"

namespace quarn::api {

// Describes the servers of the fleet with their state, memory and disk. The figures also feed the
// helpers in capacity.h, which take a Server and give no percentage when the size to divide by is
// 0 or less. Memory is counted in MB but disk in bytes, so the two cannot be mixed without
// converting.
struct Server {
  std::string id;
  std::string name;
  std::string region;
  std::string owner;  // "platform" or an organisation slug
  List<std::string> addresses;
  int64_t memoryMb = 0;
  int64_t cpus = 0;
  std::string state;
  // Unset drops the key, so a server with no such time is told apart from one whose time is zero.
  std::optional<Time> lastSeenAt;
  Time createdAt;
  int64_t reservedMemoryMb = 0;
  // The divisor in MemoryPercent: with 2048 here and 1536 in instanceMemoryMb it gives 75.
  int64_t appMemoryMb = 0;
  int64_t instanceMemoryMb = 0;
  // Written even at 0, which means a full disk only if diskTotalBytes is above 0; DiskFreePercent
  // checks the total first for that reason.
  int64_t diskFreeBytes = 0;
  int64_t diskTotalBytes = 0;  // 0 until the agent has reported it
  // A plain vector, unlike addresses, so it has no null state: without warnings the key is simply
  // dropped.
  std::vector<std::string> warnings;
  friend bool operator==(const Server&, const Server&) = default;
};

constexpr auto jsonFields(std::type_identity<Server>) {
  return std::tuple{field("id", &Server::id),
                    field("name", &Server::name),
                    field("region", &Server::region),
                    field("owner", &Server::owner),
                    field("addresses", &Server::addresses),
                    field("memory_mb", &Server::memoryMb),
                    field("cpus", &Server::cpus),
                    field("state", &Server::state),
                    field("last_seen_at", &Server::lastSeenAt, Omit::Absent),
                    field("created_at", &Server::createdAt),
                    field("reserved_memory_mb", &Server::reservedMemoryMb),
                    field("app_memory_mb", &Server::appMemoryMb),
                    field("instance_memory_mb", &Server::instanceMemoryMb),
                    field("disk_free_bytes", &Server::diskFreeBytes),
                    field("disk_total_bytes", &Server::diskTotalBytes),
                    field("warnings", &Server::warnings, Omit::Empty)};
}

struct ServerList {
  List<Server> servers;
  friend bool operator==(const ServerList&, const ServerList&) = default;
};

constexpr auto jsonFields(std::type_identity<ServerList>) {
  return std::tuple{field("servers", &ServerList::servers)};
}

}  // namespace quarn::api
