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

#include "base/text.h"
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

// One table per record for all the functions below: each table holds
// pointers, which the loader has to relocate at every start.
template <Described R>
inline constexpr auto kFields = jsonFields(std::type_identity<R>{});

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
  constexpr const auto& fields = kFields<R>;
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
  constexpr const auto& fields = kFields<R>;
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

// The index of the member named `key`: kNoMember for none, kFoldedMember
// for a key that names one only without regard to case (the document
// prefers an exact key, wherever it stands, so a direct read gives up).
inline constexpr int kNoMember = -1;
inline constexpr int kFoldedMember = -2;
template <Described R, size_t... I>
int memberIndex(std::string_view key, std::index_sequence<I...>) {
  constexpr const auto& fields = kFields<R>;
  int index = kNoMember;
  ((std::get<I>(fields).key == key && (index = static_cast<int>(I), true)) || ...);
  if (index == kNoMember && (equalFoldAscii(std::get<I>(fields).key, key) || ...)) {
    index = kFoldedMember;
  }
  return index;
}

// Reads member `index` of `record`; a member given twice gives up, as the
// document keeps only the last.
template <Described R, size_t... I>
bool readMemberAt(Scanner& in, R& record, size_t index, uint64_t& seen, std::index_sequence<I...>) {
  constexpr const auto& fields = kFields<R>;
  uint64_t bit = uint64_t{1} << index;
  if ((seen & bit) != 0) return false;
  seen |= bit;
  bool ok = false;
  ((I == index && (ok = readMemberDirect(in, record.*std::get<I>(fields).member), true)) || ...);
  return ok;
}

// Takes the name of member `index` when it is next.
template <Described R, size_t... I>
bool nameAt(Scanner& in, size_t index, std::index_sequence<I...>) {
  constexpr const auto& fields = kFields<R>;
  // Each name is a constant here, so its comparison is a few instructions.
  return ((I == index && in.consumeName(std::get<I>(fields).key)) || ...);
}

template <Described R>
bool decodeFieldsDirect(Scanner& in, R& record) {
  constexpr const auto& fields = kFields<R>;
  constexpr size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
  static_assert(count <= 64, "members are tracked in 64 bits");
  constexpr auto indices = std::make_index_sequence<count>{};

  if (!in.consume('{')) return false;
  if (in.consume('}')) return true;
  uint64_t seen = 0;
  // Members mostly come in record order, so the name after the last one is
  // tried first, byte for byte.
  size_t expected = 0;
  for (;;) {
    int index = expected < count && nameAt<R>(in, expected, indices) ? static_cast<int>(expected)
                                                                     : kNoMember;
    if (index == kNoMember) {
      std::string_view key;
      if (!in.readPlainString(key)) return false;
      index = memberIndex<R>(key, indices);
      if (index == kFoldedMember) return false;
    }
    if (!in.consume(':')) return false;
    if (index == kNoMember) {
      if (!in.skipValue()) return false;
    } else {
      if (!readMemberAt(in, record, static_cast<size_t>(index), seen, indices)) return false;
      expected = static_cast<size_t>(index) + 1;
    }
    if (!in.consume(',')) return in.consume('}');
  }
}

}  // namespace quarn::json
