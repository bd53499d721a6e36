// The API's problem-style error and the one text it is printed with.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/http.h"

namespace quarn::client {

struct ErrorDetail {
  std::string message;
  // Where in the request the problem is; may be empty.
  std::string location;

  friend bool operator==(const ErrorDetail&, const ErrorDetail&) = default;
};

struct Error {
  int64_t status = 0;
  std::string title;
  std::string detail;
  std::vector<ErrorDetail> errors;

  // "<detail, title or reason phrase> (HTTP <status>)", then one indented
  // line per entry of errors.
  std::string text() const;
  // As a value of the program's error type, kind Api.
  quarn::Error toError() const { return quarn::Error::api(static_cast<int>(status), text()); }

  friend bool operator==(const Error&, const Error&) = default;
};

Status decodeJSON(const nlohmann::json& j, ErrorDetail& out);
Status decodeJSON(const nlohmann::json& j, Error& out);

// The registered phrase of an HTTP status code; empty for an unregistered one.
std::string_view reasonPhrase(int64_t status);

// Builds the error of a non-success answer from its status and body. The body
// is read (at most 1 MiB) but not closed. A short plain-text body becomes the
// detail; an HTML page or a long text is left out.
Error readProblem(int status, sys::HttpBody& body);

}  // namespace quarn::client
