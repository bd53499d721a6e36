// Releases, and the request that makes a new one from an image and config.
#pragma once

#include <cstdint>

#include "api/record.h"
#include "appconfig/config.h"
#include "appconfig/config_json.h"

namespace quarn::api {

// Pairs an image with an app configuration, once in the request for a new release and once in the
// release itself. The configuration's type comes from the appconfig headers, not from here, so a
// change to its JSON form reaches both records.
struct CreateDeploymentRequest {
  std::string image;
  appconfig::Config config;
  friend bool operator==(const CreateDeploymentRequest&, const CreateDeploymentRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<CreateDeploymentRequest>) {
  return std::tuple{field("image", &CreateDeploymentRequest::image),
                    field("config", &CreateDeploymentRequest::config)};
}

struct Release {
  std::string id;
  std::string app;
  // This number, not the text id, is what RollbackRequest refers to.
  int64_t version = 0;
  std::string image;
  // Each release holds its own copy, and the defaulted operator== compares it too, so Config must
  // itself be comparable.
  appconfig::Config config;
  std::string status;
  Time createdAt;
  std::string createdBy;  // name of the token that made it
  friend bool operator==(const Release&, const Release&) = default;
};

constexpr auto jsonFields(std::type_identity<Release>) {
  return std::tuple{field("id", &Release::id),
                    field("app", &Release::app),
                    field("version", &Release::version),
                    field("image", &Release::image),
                    field("config", &Release::config),
                    field("status", &Release::status),
                    field("created_at", &Release::createdAt),
                    field("created_by", &Release::createdBy)};
}

struct ReleaseList {
  // Every entry includes its whole config, so the size of a list grows with the configs as well as
  // with the number of releases.
  List<Release> releases;
  friend bool operator==(const ReleaseList&, const ReleaseList&) = default;
};

constexpr auto jsonFields(std::type_identity<ReleaseList>) {
  return std::tuple{field("releases", &ReleaseList::releases)};
}

}  // namespace quarn::api
