/*
 * Builds the JSON bodies of error answers. `invalid` goes through `problem` with a fixed status
 * and detail, so both produce the same layout.
 */
#include <string_view>

#include "client/error.h"
#include "reply.h"

namespace quarn::devserver {

Reply problem(int status, std::string detail, const std::vector<Violation>& errors) {
  json::Writer w;
  w.beginObject();
  w.key("status");
  w.integer(status);
  w.key("title");
  w.string(client::reasonPhrase(status));
  w.key("detail");
  w.string(detail);
  // "errors", and "location" within an entry, are left out when empty, so a reader must treat both
  // as optional.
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
