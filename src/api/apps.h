// Apps, their instances, alert state and memory figures.
#pragma once

#include <cstdint>

#include "api/record.h"

namespace quarn::api {

// Holds the records exchanged about apps: the app itself, its instances, its alert state and its
// memory over several windows. Each struct pairs with a jsonFields overload that lists wire key,
// member pointer and, where needed, a rule for leaving the key out. The shared templates in
// record.h walk that list in both directions, so the structs carry no parsing code of their own.
struct App {
  std::string id;
  std::string name;
  std::string org;
  std::string hostname;
  int64_t release = 0;  // 0 before the first deploy
  Time createdAt;
  friend bool operator==(const App&, const App&) = default;
};

// The type_identity argument is an empty tag that picks the overload by record type, so the list
// can be had at compile time without an App. Argument-dependent lookup finds it through App's
// namespace, so the two must stay in the same one.
constexpr auto jsonFields(std::type_identity<App>) {
  return std::tuple{field("id", &App::id),
                    field("name", &App::name),
                    field("org", &App::org),
                    field("hostname", &App::hostname),
                    field("release", &App::release, Omit::Empty),
                    field("created_at", &App::createdAt)};
}

struct AppList {
  // Since List keeps null and [] apart, an answer that lacked the list does not turn into an empty
  // list when it is encoded again.
  List<App> apps;
  friend bool operator==(const AppList&, const AppList&) = default;
};

constexpr auto jsonFields(std::type_identity<AppList>) {
  return std::tuple{field("apps", &AppList::apps)};
}

struct CreateAppRequest {
  std::string name;
  std::string org;
  friend bool operator==(const CreateAppRequest&, const CreateAppRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<CreateAppRequest>) {
  // Neither field has an Omit mark, so an empty name or org is still written; nothing here stops a
  // blank request.
  return std::tuple{field("name", &CreateAppRequest::name), field("org", &CreateAppRequest::org)};
}

struct Instance {
  std::string id;
  // Unlike App::release this has no Omit mark, so a 0 is written out rather than dropped.
  int64_t release = 0;
  std::string server;
  std::string region;
  // desired, state and health are separate free strings: nothing here checks that they agree or
  // that a value is a known one.
  std::string desired;
  std::string state;
  std::string health;
  std::string message;
  // The defaulted operator== compares this exactly, so two readings that differ only by rounding
  // make the instances unequal.
  double cpu = 0;
  int64_t memory = 0;
  Time createdAt;
  Time updatedAt;
  friend bool operator==(const Instance&, const Instance&) = default;
};

constexpr auto jsonFields(std::type_identity<Instance>) {
  return std::tuple{field("id", &Instance::id),
                    field("release", &Instance::release),
                    field("server", &Instance::server),
                    field("region", &Instance::region),
                    field("desired", &Instance::desired),
                    field("state", &Instance::state),
                    field("health", &Instance::health),
                    field("message", &Instance::message, Omit::Empty),
                    field("cpu", &Instance::cpu),
                    field("memory", &Instance::memory),
                    field("created_at", &Instance::createdAt),
                    field("updated_at", &Instance::updatedAt)};
}

struct Alert {
  std::string state;
  Time since;
  std::string message;
  // Kept beside message, not in its place; each of the two is dropped on its own when empty.
  std::string notifyError;
  friend bool operator==(const Alert&, const Alert&) = default;
};

constexpr auto jsonFields(std::type_identity<Alert>) {
  return std::tuple{field("state", &Alert::state), field("since", &Alert::since),
                    field("message", &Alert::message, Omit::Empty),
                    field("notify_error", &Alert::notifyError, Omit::Empty)};
}

struct MemoryWindow {
  std::string window;
  int64_t average = 0;
  int64_t peak = 0;
  // A zero time stands for no value and its key is left out, while average and peak are written
  // even at 0.
  Time peakAt;
  Time from;
  friend bool operator==(const MemoryWindow&, const MemoryWindow&) = default;
};

constexpr auto jsonFields(std::type_identity<MemoryWindow>) {
  return std::tuple{field("window", &MemoryWindow::window),
                    field("average", &MemoryWindow::average), field("peak", &MemoryWindow::peak),
                    field("peak_at", &MemoryWindow::peakAt, Omit::Zero),
                    field("from", &MemoryWindow::from, Omit::Zero)};
}

struct AppMetrics {
  std::string app;
  int64_t memoryLimit = 0;
  int64_t count = 0;
  // Order counts in comparison: the same windows listed in another order make the metrics unequal.
  List<MemoryWindow> memory;
  friend bool operator==(const AppMetrics&, const AppMetrics&) = default;
};

constexpr auto jsonFields(std::type_identity<AppMetrics>) {
  return std::tuple{field("app", &AppMetrics::app), field("memory_limit", &AppMetrics::memoryLimit),
                    field("count", &AppMetrics::count), field("memory", &AppMetrics::memory)};
}

}  // namespace quarn::api
