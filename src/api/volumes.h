// Volumes of an app.
#pragma once

#include <cstdint>

#include "api/record.h"

namespace quarn::api {

// The size is held twice, as text in size and as a number in sizeBytes. Nothing in the record ties
// the two, so code that changes one has to change the other.
struct Volume {
  std::string id;
  std::string app;
  std::string name;
  std::string server;
  std::string region;
  std::string size;
  // The numbers need an explicit zero so that two default-built records compare equal; the strings
  // start out empty by themselves.
  int64_t sizeBytes = 0;
  int64_t used = 0;
  std::string state;
  std::string message;
  std::string instance;
  Time createdAt;
  friend bool operator==(const Volume&, const Volume&) = default;
};

// Of the strings, message and instance alone are dropped when empty. A used of 0 still goes out,
// so the member is there for a volume with nothing used.
constexpr auto jsonFields(std::type_identity<Volume>) {
  return std::tuple{field("id", &Volume::id),
                    field("app", &Volume::app),
                    field("name", &Volume::name),
                    field("server", &Volume::server),
                    field("region", &Volume::region),
                    field("size", &Volume::size),
                    field("size_bytes", &Volume::sizeBytes),
                    field("used", &Volume::used),
                    field("state", &Volume::state),
                    field("message", &Volume::message, Omit::Empty),
                    field("instance", &Volume::instance, Omit::Empty),
                    field("created_at", &Volume::createdAt)};
}

struct VolumeList {
  List<Volume> volumes;
  friend bool operator==(const VolumeList&, const VolumeList&) = default;
};

constexpr auto jsonFields(std::type_identity<VolumeList>) {
  return std::tuple{field("volumes", &VolumeList::volumes)};
}

struct CreateVolumeRequest {
  std::string name;
  std::string size;    // empty: the server's default
  std::string region;  // empty: any region
  friend bool operator==(const CreateVolumeRequest&, const CreateVolumeRequest&) = default;
};

// With name "data" and the rest empty, name is the sole member written; leaving out size or region
// is how the request asks for the choices noted above.
constexpr auto jsonFields(std::type_identity<CreateVolumeRequest>) {
  return std::tuple{field("name", &CreateVolumeRequest::name),
                    field("size", &CreateVolumeRequest::size, Omit::Empty),
                    field("region", &CreateVolumeRequest::region, Omit::Empty)};
}

struct ExtendVolumeRequest {
  std::string size;
  friend bool operator==(const ExtendVolumeRequest&, const ExtendVolumeRequest&) = default;
};

// No Omit flag here, so an empty size is still written.
constexpr auto jsonFields(std::type_identity<ExtendVolumeRequest>) {
  return std::tuple{field("size", &ExtendVolumeRequest::size)};
}

}  // namespace quarn::api
