// Decoding JSON text straight into records in one pass, with the reading
// rules of json/reader.h and no document in between. A direct read either
// makes exactly the value that decoding the document would make, or gives up
// (false): on anything but the plain case (a member named in another letter
// case, a member given twice, a value of the wrong kind, text the scanner
// refuses) the caller decodes the document instead, which also words the
// error. Records take part through decodeDirect(Scanner&, T&) next to them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "json/nullable.h"
#include "json/scanner.h"

namespace quarn::json {

template <class T>
concept DirectRecord = requires(Scanner& in, T& t) {
  { decodeDirect(in, t) } -> std::same_as<bool>;
};

// Each reads one value that is not null.
inline bool readDirect(Scanner& in, std::string& out) {
  return in.readString(out);
}
inline bool readDirect(Scanner& in, int64_t& out) {
  return in.readInt64(out);
}
inline bool readDirect(Scanner& in, double& out) {
  return in.readDouble(out);
}
inline bool readDirect(Scanner& in, bool& out) {
  return in.readBool(out);
}
bool readDirect(Scanner& in, Time& out);
bool readDirect(Scanner& in, std::map<std::string, std::string>& out);
template <class T>
bool readDirect(Scanner& in, std::vector<T>& out);
template <class C>
bool readDirect(Scanner& in, Nullable<C>& out);
template <class T>
bool readDirect(Scanner& in, std::optional<T>& out);
template <DirectRecord T>
bool readDirect(Scanner& in, T& out) {
  return decodeDirect(in, out);
}

// A member's value: null leaves the member as it is.
template <class M>
bool readMemberDirect(Scanner& in, M& member) {
  if (in.peek() == 'n') return in.readNull();
  return readDirect(in, member);
}

template <class T>
bool readDirect(Scanner& in, std::vector<T>& out) {
  if (!in.consume('[')) return false;
  out.clear();
  if (in.consume(']')) return true;
  for (;;) {
    // A null element stays empty.
    if (!readMemberDirect(in, out.emplace_back())) return false;
    if (!in.consume(',')) return in.consume(']');
  }
}

template <class C>
bool readDirect(Scanner& in, Nullable<C>& out) {
  if (!readDirect(in, static_cast<C&>(out))) return false;
  out.markPresent();
  return true;
}

template <class T>
bool readDirect(Scanner& in, std::optional<T>& out) {
  if (!out) out.emplace();
  return readDirect(in, *out);
}

template <class T>
concept DirectDecodable = std::default_initializable<T> && std::equality_comparable<T> &&
    requires(Scanner& in, T& t) {
  readDirect(in, t);
};

// The whole text as one value with only white space around it; null leaves
// `out` as it is.
template <DirectDecodable T>
bool decodeDirectWhole(std::string_view text, T& out) {
  Scanner in(text);
  if (in.atEnd()) return false;
  if (!readMemberDirect(in, out)) return false;
  return in.atEnd();
}

}  // namespace quarn::json
