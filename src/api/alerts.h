// Where an organisation's alerts go.
#pragma once

#include <optional>

#include "api/record.h"

namespace quarn::api {

// Maps an organisation's alert settings, the request that changes them and per-channel send
// results to and from JSON. Each struct is plain data with a jsonFields overload beside it, which
// binds members to wire keys for the shared encoder and decoders. A new member joins the defaulted
// operator== by itself, but reaches the JSON only once it is listed there too.
struct AlertChannels {
  std::string org;
  List<std::string> emails;
  std::string webhook;
  bool emailActive = false;
  friend bool operator==(const AlertChannels&, const AlertChannels&) = default;
};

constexpr auto jsonFields(std::type_identity<AlertChannels>) {
  // emails stays in the JSON even when it holds nothing; webhook is the one key dropped when
  // empty.
  return std::tuple{field("org", &AlertChannels::org), field("emails", &AlertChannels::emails),
                    field("webhook", &AlertChannels::webhook, Omit::Empty),
                    field("email_active", &AlertChannels::emailActive)};
}

// An absent member leaves that channel unchanged.
struct SetAlertChannelsRequest {
  // An empty vector is not the same as nullopt: it is a value to send, while nullopt leaves the
  // addresses alone.
  std::optional<std::vector<std::string>> emails;
  std::optional<std::string> webhook;
  friend bool operator==(const SetAlertChannelsRequest&, const SetAlertChannelsRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<SetAlertChannelsRequest>) {
  return std::tuple{field("emails", &SetAlertChannelsRequest::emails, Omit::Absent),
                    field("webhook", &SetAlertChannelsRequest::webhook, Omit::Absent)};
}

struct AlertSendResult {
  std::string channel;
  bool ok = false;
  // A result without error text is written with no error key at all.
  std::string error;
  friend bool operator==(const AlertSendResult&, const AlertSendResult&) = default;
};

constexpr auto jsonFields(std::type_identity<AlertSendResult>) {
  return std::tuple{field("channel", &AlertSendResult::channel), field("ok", &AlertSendResult::ok),
                    field("error", &AlertSendResult::error, Omit::Empty)};
}

struct AlertTestResult {
  List<AlertSendResult> results;
  friend bool operator==(const AlertTestResult&, const AlertTestResult&) = default;
};

constexpr auto jsonFields(std::type_identity<AlertTestResult>) {
  return std::tuple{field("results", &AlertTestResult::results)};
}

}  // namespace quarn::api
