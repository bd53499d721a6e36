// TLS certificates of custom hostnames.
#pragma once

#include "api/record.h"

namespace quarn::api {

// Describes the certificates of custom hostnames, the list of them and the request to add one, as
// plain structs whose field lists give the shared codec its wire keys.
struct Cert {
  std::string hostname;
  std::string app;
  std::string state;
  std::string message;
  // Omitted when empty, independently of message, so the JSON may hold either, both or neither.
  std::string dnsHint;
  Time createdAt;
  friend bool operator==(const Cert&, const Cert&) = default;
};

constexpr auto jsonFields(std::type_identity<Cert>) {
  return std::tuple{field("hostname", &Cert::hostname),
                    field("app", &Cert::app),
                    field("state", &Cert::state),
                    field("message", &Cert::message, Omit::Empty),
                    field("dns_hint", &Cert::dnsHint, Omit::Empty),
                    field("created_at", &Cert::createdAt)};
}

struct CertList {
  List<Cert> certs;
  friend bool operator==(const CertList&, const CertList&) = default;
};

constexpr auto jsonFields(std::type_identity<CertList>) {
  return std::tuple{field("certs", &CertList::certs)};
}

struct AddCertRequest {
  // The body names just the hostname; the app it belongs to appears in Cert but has no place in
  // this request.
  std::string hostname;
  friend bool operator==(const AddCertRequest&, const AddCertRequest&) = default;
};

constexpr auto jsonFields(std::type_identity<AddCertRequest>) {
  return std::tuple{field("hostname", &AddCertRequest::hostname)};
}

}  // namespace quarn::api
