// Organisations and their limits.
#pragma once

#include <cstdint>
#include <optional>

#include "api/record.h"

namespace quarn::api {

// Carries organisations with their limits and what they have reserved, plus the bodies that create
// and change one. Counts are integers, but memory and storage amounts are strings passed through
// without being parsed or checked. Reading uses plain values and updating uses optionals, so an
// update can name just the limits it means to change.
struct Org {
  std::string id;
  std::string slug;
  std::string name;
  Time createdAt;
  int64_t maxApps = 0;
  std::string maxMemory;
  std::string maxStorage;
  std::string billingState;
  // Separate from maxApps, with its own key. UpdateOrgRequest has a member for max_apps but none
  // for app_limit, so this one can be read but not set through it.
  int64_t appLimit = 0;
  // operator== compares amounts as text, so two spellings of one size would count as different;
  // ordering them by size needs a parse first.
  std::string memoryLimit;
  std::string storageLimit;
  int64_t apps = 0;
  std::string reservedMemory;
  std::string reservedStorage;
  friend bool operator==(const Org&, const Org&) = default;
};

constexpr auto jsonFields(std::type_identity<Org>) {
  return std::tuple{field("id", &Org::id),
                    field("slug", &Org::slug),
                    field("name", &Org::name),
                    field("created_at", &Org::createdAt),
                    field("max_apps", &Org::maxApps),
                    field("max_memory", &Org::maxMemory),
                    field("max_storage", &Org::maxStorage),
                    field("billing_state", &Org::billingState),
                    field("app_limit", &Org::appLimit),
                    field("memory_limit", &Org::memoryLimit),
                    field("storage_limit", &Org::storageLimit),
                    field("apps", &Org::apps),
                    field("reserved_memory", &Org::reservedMemory),
                    field("reserved_storage", &Org::reservedStorage)};
}

struct OrgList {
  List<Org> orgs;
  friend bool operator==(const OrgList&, const OrgList&) = default;
};

constexpr auto jsonFields(std::type_identity<OrgList>) {
  return std::tuple{field("orgs", &OrgList::orgs)};
}

struct CreateOrgRequest {
  std::string slug;
  std::string name;
  friend bool operator==(const CreateOrgRequest&, const CreateOrgRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<CreateOrgRequest>) {
  // Both keys are written even when empty, so a missing slug or name goes out as an empty string.
  return std::tuple{field("slug", &CreateOrgRequest::slug), field("name", &CreateOrgRequest::name)};
}

// An absent member leaves that limit unchanged.
struct UpdateOrgRequest {
  // A limit of 0 is a value and is sent; only nullopt drops the key.
  std::optional<int64_t> maxApps;
  std::optional<std::string> maxMemory;
  std::optional<std::string> maxStorage;
  friend bool operator==(const UpdateOrgRequest&, const UpdateOrgRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<UpdateOrgRequest>) {
  // With nothing set all three keys fall away, leaving an empty object that changes no limit.
  return std::tuple{field("max_apps", &UpdateOrgRequest::maxApps, Omit::Absent),
                    field("max_memory", &UpdateOrgRequest::maxMemory, Omit::Absent),
                    field("max_storage", &UpdateOrgRequest::maxStorage, Omit::Absent)};
}

}  // namespace quarn::api
