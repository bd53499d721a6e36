#include <string_view>

#include "reply.h"

namespace quarn::devserver {

namespace {

std::string_view title(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 413:
      return "Content Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    default:
      return "Internal Server Error";
  }
}

}  // namespace

Reply problem(int status, std::string detail, const std::vector<Violation>& errors) {
  json::Writer w;
  w.beginObject();
  w.key("status");
  w.integer(status);
  w.key("title");
  w.string(title(status));
  w.key("detail");
  w.string(detail);
  if (!errors.empty()) {
    w.key("errors");
    w.beginArray();
    for (const Violation& v : errors) {
      w.beginObject();
      w.key("message");
      w.string(v.message);
      if (!v.location.empty()) {
        w.key("location");
        w.string(v.location);
      }
      w.endObject();
    }
    w.endArray();
  }
  w.endObject();
  return Reply{status, w.take(), "application/problem+json"};
}

Reply invalid(std::vector<Violation> errors) {
  return problem(422, "the request was not accepted", errors);
}

}  // namespace quarn::devserver
