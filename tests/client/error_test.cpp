/*
 * Checks how an HTTP error answer becomes a message for the user. readProblem turns a status and a
 * body into an Error holding status, title, detail and a list of errors, text() renders that
 * Error, and toError converts it to the base quarn::Error with the rendered text. reasonPhrase
 * supplies the wording when the answer brought none. Bodies come from FakeBody, which splits them
 * into small pieces and can fail after its last byte.
 */
#include "client/error.h"

#include <gtest/gtest.h>

#include <string>

#include "client/fake_body.h"

namespace quarn::client {
namespace {

using testing::FakeBody;

TEST(ErrorText, PrefersDetailThenTitleThenReasonPhrase) {
  struct Case {
    Error e;
    std::string text;
  };
  // The first non-empty of detail, title and reason phrase becomes the message. 599 has none of
  // the three, so its text starts with the space before the status. Each listed error adds an
  // indented line, with its location and a colon in front only when a location is given.
  const Case cases[] = {
      {{404, "Not Found", "app web not found", {}}, "app web not found (HTTP 404)"},
      {{409, "Conflict", "", {}}, "Conflict (HTTP 409)"},
      {{502, "", "", {}}, "Bad Gateway (HTTP 502)"},
      {{418, "", "", {}}, "I'm a teapot (HTTP 418)"},
      {{599, "", "", {}}, " (HTTP 599)"},
      {{422,
        "Unprocessable Entity",
        "validation failed",
        {{"must be at least 1", "body.count"}, {"memory is too large", ""}}},
       "validation failed (HTTP 422)\n  body.count: must be at least 1\n  memory is too large"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.e.text(), c.text);
}

TEST(ErrorText, BecomesAnApiErrorWithTheStatus) {
  quarn::Error e = Error{403, "", "token expired", {}}.toError();
  EXPECT_EQ(e.kind(), ErrorKind::Api);
  EXPECT_EQ(e.httpStatus(), 403);
  EXPECT_EQ(e.text(), "token expired (HTTP 403)");
}

TEST(ReasonPhrase, IsTheRegisteredPhraseOrEmpty) {
  struct Case {
    int status;
    std::string phrase;
  };
  // An unregistered status gives an empty phrase, not a placeholder, and text() relies on that for
  // codes such as 599.
  const Case cases[] = {
      {200, "OK"},
      {404, "Not Found"},
      {422, "Unprocessable Entity"},
      {425, "Too Early"},
      {429, "Too Many Requests"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {511, "Network Authentication Required"},
      {299, ""},
      {420, ""},
      {0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reasonPhrase(c.status), c.phrase) << c.status;
}

TEST(ReadProblem, TakesTheProblemOrAShortPlainText) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    Error want;
  };
  // These two straddle the limit for plain text, which counts after trimming: a space, 299
  // characters and a newline make 301 bytes and are still shown, while 300 characters are dropped.
  const std::string text299(299, 'x');
  const std::string text300(300, 'x');
  const Case cases[] = {
      {"ProblemBody",
       404,
       R"({"status":404,"title":"Not Found","detail":"app web not found"})",
       {404, "Not Found", "app web not found", {}}},
      {"KeysInAnyCase", 400, R"({"Title":"Bad","DETAIL":"no"})", {400, "Bad", "no", {}}},
      {"ErrorsOnly",
       422,
       R"({"errors":[{"message":"m1","location":"l1"},{"message":"m2"}]})",
       {422, "", "", {{"m1", "l1"}, {"m2", ""}}}},
      {"BodyStatusIsIgnored", 500, R"({"status":418,"detail":"boom"})", {500, "", "boom", {}}},
      {"PlainTextTrimmed", 500, "  database is down\n", {500, "", "database is down", {}}},
      {"Html", 502, "<html><body>Bad gateway</body></html>", {502, "", "", {}}},
      {"HtmlAfterWhiteSpace", 502, "\n  <!DOCTYPE html>", {502, "", "", {}}},
      {"Empty", 503, "", {503, "", "", {}}},
      {"PlainText299", 500, " " + text299 + "\n", {500, "", text299, {}}},
      {"PlainText300", 500, text300, {500, "", "", {}}},
      // A JSON problem with nothing to say counts as text.
      {"EmptyProblemObject", 500, R"({"status":500})", {500, "", R"({"status":500})", {}}},
      {"InvalidJsonShown", 400, R"({"detail":)", {400, "", R"({"detail":)", {}}},
      {"WrongTypeShown", 400, R"({"detail":5})", {400, "", R"({"detail":5})", {}}},
  };
  for (const auto& c : cases) {
    // Pieces of 7 bytes spread the longer bodies over several reads, so a single read is not
    // enough to pass.
    FakeBody body(c.body, 7);
    EXPECT_EQ(readProblem(c.status, body), c.want) << c.name;
    // readProblem leaves the body open; closing it remains with the caller.
    EXPECT_FALSE(body.closed()) << c.name;
  }
}

TEST(ReadProblem, CutsABodyAtOneMebibyte) {
  // A valid problem whose closing brace lies past the limit.
  std::string body = R"({"detail":"too long","title":")" + std::string(1 << 20, 'x') + "\"}";
  FakeBody fake(body, 64 * 1024);
  // Cut at the limit, the JSON no longer parses, and as plain text it is far too long, so only the
  // status survives.
  EXPECT_EQ(readProblem(500, fake), (Error{500, "", "", {}}));
  // The body is 32 bytes longer than 1 MiB, and none of those may be read.
  EXPECT_EQ(fake.consumed(), size_t{1} << 20);
}

TEST(ReadProblem, UsesWhatWasReadBeforeAFailure) {
  // The read error itself is not reported; the 17 bytes that arrived before it become the detail.
  FakeBody body("gateway timed out", 4, quarn::Error::plain("connection reset"));
  EXPECT_EQ(readProblem(504, body), (Error{504, "", "gateway timed out", {}}));
}

}  // namespace
}  // namespace quarn::client
