// Who is asking and what the installation offers.
#pragma once

#include "api/record.h"

namespace quarn::api {

// Describes the installation and the token that asked, with Caller nested in Info so that one
// answer covers both. The inner record is encoded by its own field list, so its org and app keys
// come and go without touching the outer one.
struct Caller {
  std::string tokenId;
  std::string kind;
  std::string org;
  std::string app;
  friend bool operator==(const Caller&, const Caller&) = default;
};

constexpr auto jsonFields(std::type_identity<Caller>) {
  return std::tuple{field("token_id", &Caller::tokenId), field("kind", &Caller::kind),
                    field("org", &Caller::org, Omit::Empty),
                    field("app", &Caller::app, Omit::Empty)};
}

struct Info {
  std::string version;
  std::string appDomain;
  std::string registry;
  // Held by value and without an Omit mark, so even a default Info writes a caller object.
  Caller caller;
  friend bool operator==(const Info&, const Info&) = default;
};

constexpr auto jsonFields(std::type_identity<Info>) {
  return std::tuple{field("version", &Info::version), field("app_domain", &Info::appDomain),
                    field("registry", &Info::registry, Omit::Empty),
                    field("caller", &Info::caller)};
}

}  // namespace quarn::api
