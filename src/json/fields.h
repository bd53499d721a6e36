// Records described once by a list of their members, which both the writer
// and the reader walk. A record type R takes part by providing
//   constexpr auto jsonFields(std::type_identity<R>)
// next to it, returning a std::tuple of field(...) entries in member order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/codec.h"
#include "json/direct.h"

namespace quarn::json {

// When a member is left out of the written object.
enum class Omit {
  Never,
  Empty,   // false, 0, empty text, empty list or map, or an absent optional
  Absent,  // only an absent optional; a present one is written even if empty
  Zero,    // a time that is the zero time
};

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Omit omit;
};

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

// Members that have an empty value: false, 0, "", [], {} or absent.
template <class M>
concept CanBeEmpty = isOptional<M> || std::is_arithmetic_v<M> || requires(const M& m) {
  m.empty();
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, Omit omit = Omit::Never) {
  // A mark that could never apply is a mistake in the field list.
  if (omit == Omit::Empty && !CanBeEmpty<M>) throw "this member has no empty value";
  if (omit == Omit::Absent && !isOptional<M>) throw "only an optional member can be absent";
  if (omit == Omit::Zero && !std::is_same_v<M, Time>) throw "only a time member can be zero";
  return {key, member, omit};
}

template <class T>
concept Described = requires {
  jsonFields(std::type_identity<T>{});
};

template <class M>
bool isEmptyValue(const M& v) {
  if constexpr (isOptional<M>) {
    return !v.has_value();
  } else if constexpr (std::is_same_v<M, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<M>) {
    return v == 0;
  } else if constexpr (CanBeEmpty<M>) {
    return v.empty();
  } else {
    return false;
  }
}

template <class R, class M>
bool leftOut(const Field<R, M>& f, const M& v) {
  switch (f.omit) {
    case Omit::Empty:
      return isEmptyValue(v);
    case Omit::Absent:
      if constexpr (isOptional<M>) return !v.has_value();
      return false;
    case Omit::Zero:
      if constexpr (std::is_same_v<M, Time>) return v.isZero();
      return false;
    case Omit::Never:
      break;
  }
  return false;
}

template <Described R>
void encodeFields(Writer& w, const R& record) {
  static constexpr auto fields = jsonFields(std::type_identity<R>{});
  w.beginObject();
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          const auto& v = record.*fd.member;
          if (leftOut(fd, v)) return;
          w.key(fd.key);
          writeValue(w, v);
        };
        (one(f), ...);
      },
      fields);
  w.endObject();
}

template <Described R>
Status decodeFields(const nlohmann::json& obj, R& record) {
  static constexpr auto fields = jsonFields(std::type_identity<R>{});
  Status status;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          status = read(obj, fd.key, record.*fd.member);
          return status.has_value();
        };
        (one(f) && ...);
      },
      fields);
  return status;
}

// One member of `record` named `key`, read straight from the text. Gives up
// on a member given twice (the document keeps only the last) and on a key
// that names a member only without regard to case (the document prefers an
// exact key, wherever it stands).
template <Described R, size_t... I>
bool readFieldDirect(Scanner& in, R& record, std::string_view key, uint64_t& seen,
                     std::index_sequence<I...>) {
  static constexpr auto fields = jsonFields(std::type_identity<R>{});
  bool ok = false;
  auto one = [&](const auto& fd, size_t index) {
    if (fd.key != key) return false;
    uint64_t bit = uint64_t{1} << index;
    ok = (seen & bit) == 0 && readMemberDirect(in, record.*fd.member);
    seen |= bit;
    return true;
  };
  if ((one(std::get<I>(fields), I) || ...)) return ok;
  if ((equalFoldAscii(std::get<I>(fields).key, key) || ...)) return false;
  return in.skipValue();
}

template <Described R>
bool decodeFieldsDirect(Scanner& in, R& record) {
  using Fields = decltype(jsonFields(std::type_identity<R>{}));
  constexpr size_t count = std::tuple_size_v<Fields>;
  static_assert(count <= 64, "members are tracked in 64 bits");
  if (!in.consume('{')) return false;
  if (in.consume('}')) return true;
  uint64_t seen = 0;
  for (;;) {
    std::string_view key;
    if (!in.readPlainString(key) || !in.consume(':')) return false;
    if (!readFieldDirect(in, record, key, seen, std::make_index_sequence<count>{})) return false;
    if (!in.consume(',')) return in.consume('}');
  }
}

}  // namespace quarn::json
