// An organisation as answers show it: its stored members with the limits
// that hold now and what its apps and volumes reserve.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "api/orgs.h"
#include "state.h"

namespace quarn::devserver {

api::Org orgRecord(const Store& store, const OrgEntry& org);

// Limits that hold now; the free plan caps the paid ones. Storage without a
// limit is nullopt.
struct Limits {
  int64_t apps = 0;
  int64_t memory = 0;
  std::optional<int64_t> storage;
};
Limits limitsOf(const OrgEntry& org);

// Memory the organisation's live releases reserve, leaving out one app.
int64_t reservedMemory(const Store& store, std::string_view org, std::string_view exceptApp = {});
int64_t reservedStorage(const Store& store, std::string_view org);

std::string sizeText(int64_t bytes);

}  // namespace quarn::devserver
