/*
 * Pins down the two escaping rules used to build request URLs, one for a single path segment and
 * one for a query string. They differ on purpose: a space is %20 in a path but a plus sign in a
 * query, and +, &, = and : stay as they are in a path segment.
 */
#include "client/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn::client {
namespace {

TEST(EscapePathSegment, KeepsOnlySafeBytes) {
  struct Case {
    std::string in, out;
  };
  // A segment of one or two dots is escaped whole, since URL handling would otherwise resolve it
  // as a step within the path; three dots have no such meaning. The explicit length 3 keeps the
  // leading zero byte, which would end a plain C string.
  const Case cases[] = {
      {"web", "web"},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"$&+:=@", "$&+:=@"},
      {"a/b", "a%2Fb"},
      {"a;b,c?d#e", "a%3Bb%2Cc%3Fd%23e"},
      {"a b", "a%20b"},
      {"100%", "100%25"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"a..b", "a..b"},
      {"é", "%C3%A9"},
      {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(escapePathSegment(c.in), c.out) << c.in;
}

TEST(EncodeQuery, SortsKeysAndFormEncodes) {
  struct Case {
    Query in;
    std::string out;
  };
  // A key with one empty value still appears as "k=", while a key with an empty list of values
  // vanishes. Several values repeat the key in their given order.
  const Case cases[] = {
      {{}, ""},
      {{{"lines", {"50"}}, {"follow", {"true"}}, {"instance", {"web-1"}}},
       "follow=true&instance=web-1&lines=50"},
      {{{"q", {"a b"}}}, "q=a+b"},
      {{{"q", {"a+b/c&d=e"}}}, "q=a%2Bb%2Fc%26d%3De"},
      {{{"q", {"~-_.é"}}}, "q=~-_.%C3%A9"},
      {{{"k y", {"v"}}}, "k+y=v"},
      {{{"k", {"1", "2"}}}, "k=1&k=2"},
      {{{"k", {""}}}, "k="},
      {{{"k", {}}}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encodeQuery(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace quarn::client
