// Deployments and the requests that start one from an existing release.
#pragma once

#include <cstdint>
#include <optional>

#include "api/record.h"

namespace quarn::api {

// Describes a deployment with its events, and the bodies that ask for a rollback or a change of
// scale. Both requests leave out what the caller did not set, so either can encode as an empty
// object. Deployment is also nested in the secrets and status answers, so a member added to its
// field list shows up in their JSON as well.
struct Event {
  Time time;
  std::string message;
  friend bool operator==(const Event&, const Event&) = default;
};

constexpr auto jsonFields(std::type_identity<Event>) {
  return std::tuple{field("time", &Event::time), field("message", &Event::message)};
}

struct Deployment {
  std::string id;
  std::string app;
  int64_t release = 0;
  std::string strategy;
  std::string state;
  std::string message;
  // Compared in full and in order, so a deployment that has gained an event differs from an
  // earlier copy even when its state is the same.
  List<Event> events;
  Time createdAt;
  Time updatedAt;
  friend bool operator==(const Deployment&, const Deployment&) = default;
};

constexpr auto jsonFields(std::type_identity<Deployment>) {
  return std::tuple{field("id", &Deployment::id),
                    field("app", &Deployment::app),
                    field("release", &Deployment::release),
                    field("strategy", &Deployment::strategy),
                    field("state", &Deployment::state),
                    field("message", &Deployment::message, Omit::Empty),
                    field("events", &Deployment::events),
                    field("created_at", &Deployment::createdAt),
                    field("updated_at", &Deployment::updatedAt)};
}

struct RollbackRequest {
  int64_t version = 0;  // 0: the release before the live one
  friend bool operator==(const RollbackRequest&, const RollbackRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<RollbackRequest>) {
  // Dropping 0 means the default request carries no version at all, while version 7 is sent as 7.
  return std::tuple{field("version", &RollbackRequest::version, Omit::Empty)};
}

struct ScaleRequest {
  // The optional keeps a count of 0 apart from no count: 0 is written, nullopt drops the key. A
  // plain integer with Omit::Empty would lose that difference.
  std::optional<int64_t> count;
  std::optional<std::string> memory;
  friend bool operator==(const ScaleRequest&, const ScaleRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<ScaleRequest>) {
  return std::tuple{field("count", &ScaleRequest::count, Omit::Absent),
                    field("memory", &ScaleRequest::memory, Omit::Absent)};
}

}  // namespace quarn::api
