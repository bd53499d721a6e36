// Secrets of an app, known to the client only by name and digest.
#pragma once

#include <optional>

#include "api/deployments.h"
#include "api/record.h"

namespace quarn::api {

// Describes an app's secrets and the requests that set or remove them. Values appear in
// SetSecretsRequest alone; the records that describe existing secrets hold a name and a digest.
// SecretsChanged lists secrets and may carry a Deployment beside them, encoded by that record's
// own field list.
struct Secret {
  std::string name;
  std::string digest;
  bool staged = false;
  Time updatedAt;
  friend bool operator==(const Secret&, const Secret&) = default;
};

constexpr auto jsonFields(std::type_identity<Secret>) {
  return std::tuple{field("name", &Secret::name), field("digest", &Secret::digest),
                    field("staged", &Secret::staged), field("updated_at", &Secret::updatedAt)};
}

struct SecretList {
  List<Secret> secrets;
  friend bool operator==(const SecretList&, const SecretList&) = default;
};

constexpr auto jsonFields(std::type_identity<SecretList>) {
  return std::tuple{field("secrets", &SecretList::secrets)};
}

struct SetSecretsRequest {
  // Holds the values themselves, so the encoded request contains them too. The map allows one
  // value per name and keeps names sorted, whatever order they were added in.
  TextMap values;
  bool stage = false;  // apply on the next deploy instead of now
  friend bool operator==(const SetSecretsRequest&, const SetSecretsRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<SetSecretsRequest>) {
  // stage is dropped while false, so a request that applies at once consists of values alone.
  return std::tuple{field("values", &SetSecretsRequest::values),
                    field("stage", &SetSecretsRequest::stage, Omit::Empty)};
}

struct UnsetSecretsRequest {
  // A vector where setting uses a map: order and repeated names are kept, and nothing here removes
  // a duplicate.
  List<std::string> names;
  bool stage = false;
  friend bool operator==(const UnsetSecretsRequest&, const UnsetSecretsRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<UnsetSecretsRequest>) {
  return std::tuple{field("names", &UnsetSecretsRequest::names),
                    field("stage", &UnsetSecretsRequest::stage, Omit::Empty)};
}

struct SecretsChanged {
  List<Secret> secrets;
  // Optional because a default Deployment would be written as an object full of blank fields;
  // nullopt leaves the key out instead.
  std::optional<Deployment> deployment;
  friend bool operator==(const SecretsChanged&, const SecretsChanged&) = default;
};

constexpr auto jsonFields(std::type_identity<SecretsChanged>) {
  return std::tuple{field("secrets", &SecretsChanged::secrets),
                    field("deployment", &SecretsChanged::deployment, Omit::Absent)};
}

}  // namespace quarn::api
