// API tokens.
#pragma once

#include <optional>

#include "api/record.h"

namespace quarn::api {

// A token as the API describes it. There is no member for the secret, so a TokenList cannot carry
// one; CreatedToken is the record that pairs the two.
struct Token {
  std::string id;
  std::string kind;
  std::string org;
  std::string app;
  std::string name;
  Time createdAt;
  // Unset is distinct from a zero time: an unset value drops last_used_at from the JSON.
  std::optional<Time> lastUsedAt;
  std::optional<Time> expiresAt;
  friend bool operator==(const Token&, const Token&) = default;
};

// The parameter is an empty tag that picks the overload by type, so the table can be had without a
// Token object. Empty org and app are left out, as are unset times, while id, kind and name are
// written even when empty.
constexpr auto jsonFields(std::type_identity<Token>) {
  return std::tuple{field("id", &Token::id),
                    field("kind", &Token::kind),
                    field("org", &Token::org, Omit::Empty),
                    field("app", &Token::app, Omit::Empty),
                    field("name", &Token::name),
                    field("created_at", &Token::createdAt),
                    field("last_used_at", &Token::lastUsedAt, Omit::Absent),
                    field("expires_at", &Token::expiresAt, Omit::Absent)};
}

struct TokenList {
  List<Token> tokens;
  friend bool operator==(const TokenList&, const TokenList&) = default;
};

constexpr auto jsonFields(std::type_identity<TokenList>) {
  return std::tuple{field("tokens", &TokenList::tokens)};
}

struct CreateTokenRequest {
  std::string kind;
  std::string org;
  std::string app;
  std::string name;
  std::optional<Time> expiresAt;
  friend bool operator==(const CreateTokenRequest&, const CreateTokenRequest&) = default;
};

// An unset expiresAt leaves the key out instead of sending an empty time.
constexpr auto jsonFields(std::type_identity<CreateTokenRequest>) {
  return std::tuple{
      field("kind", &CreateTokenRequest::kind), field("org", &CreateTokenRequest::org, Omit::Empty),
      field("app", &CreateTokenRequest::app, Omit::Empty), field("name", &CreateTokenRequest::name),
      field("expires_at", &CreateTokenRequest::expiresAt, Omit::Absent)};
}

struct CreatedToken {
  Token token;
  std::string secret;
  friend bool operator==(const CreatedToken&, const CreatedToken&) = default;
};

constexpr auto jsonFields(std::type_identity<CreatedToken>) {
  return std::tuple{field("token", &CreatedToken::token), field("secret", &CreatedToken::secret)};
}

}  // namespace quarn::api
