// Everything `status` shows of one app, in one answer.
#pragma once

#include <optional>

#include "api/apps.h"
#include "api/deployments.h"
#include "api/record.h"
#include "api/releases.h"

namespace quarn::api {

struct AppStatus {
  App app;
  std::optional<Release> release;        // the live release
  std::optional<Deployment> deployment;  // the latest deployment
  List<Instance> instances;
  std::optional<Alert> alert;  // absent while the app is ok
  friend bool operator==(const AppStatus&, const AppStatus&) = default;
};

constexpr auto jsonFields(std::type_identity<AppStatus>) {
  return std::tuple{
      field("app", &AppStatus::app), field("release", &AppStatus::release, Omit::Absent),
      field("deployment", &AppStatus::deployment, Omit::Absent),
      field("instances", &AppStatus::instances), field("alert", &AppStatus::alert, Omit::Absent)};
}

}  // namespace quarn::api
