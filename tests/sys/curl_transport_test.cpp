// What only the libcurl transport does: load its library at run time and
// trust the certificates that SSL_CERT_FILE names.
#include <gtest/gtest.h>

#include <stdexcept>

#include "e2e/test_server.h"
#include "sys/curl_library.h"
#include "sys/http.h"
#include "sys/set_env.h"

namespace quarn::sys {
namespace {

using quarn::testing::TestServer;
using quarn::testing::TestServerOptions;

TEST(CurlLibraryTest, LoadFailuresAreClear) {
  auto missing = loadCurlLibrary("libquarn-no-such-library.so.4");
  ASSERT_FALSE(missing.has_value());
  // rfind with position 0 matches only at the start, so this compares the prefix; the loader's own
  // words follow it.
  EXPECT_EQ(
      missing.error().text().rfind("loading the HTTP library libquarn-no-such-library.so.4: ", 0),
      0u)
      << missing.error().text();
  EXPECT_NE(missing.error().text().find("cannot open shared object file"), std::string::npos);

  // The C library loads without trouble but has no curl functions, so this reaches the check for
  // symbols, not the one for loading.
  auto wrong = loadCurlLibrary("libc.so.6");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(
      wrong.error().text(),
      "loading the HTTP library libc.so.6: it has no curl_global_init; a newer libcurl is needed");

  EXPECT_TRUE(curlLibrary().has_value());
}

// Gives each test a fresh HTTPS server whose certificate is not trusted until the test points
// SSL_CERT_FILE at it.
class CurlTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      secure_ = std::make_unique<TestServer>(TestServerOptions{.tls = true});
    } catch (const std::runtime_error& e) {
      // Skipping in SetUp keeps the test body from running, so the bodies may use secure_ without
      // a null check.
      GTEST_SKIP() << e.what();
    }
  }
  // The variable belongs to the whole process; left set, it would carry over into later tests, and
  // the certificate test needs to begin without it.
  void TearDown() override { quarn::testing::unsetEnv("SSL_CERT_FILE"); }

  std::unique_ptr<TestServer> secure_;
};

TEST_F(CurlTlsTest, CertificatesAreVerifiedAgainstSslCertFile) {
  secure_->answer("GET", "/secure", 200, "secret");
  HttpRequest req{"GET", secure_->url() + "/secure", {}, std::nullopt};
  Context ctx;
  // Sent before SSL_CERT_FILE is set. The failure must not look like a cancellation, which callers
  // can tell apart.
  auto untrusted = defaultTransport()->roundTrip(ctx, req);
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_FALSE(untrusted.error().isCanceled());

  // The variable changes after a request has already been made, so a certificate setting fixed at
  // first use would fail the second request.
  quarn::testing::setEnv("SSL_CERT_FILE", secure_->certificateFile());
  auto trusted = defaultTransport()->roundTrip(ctx, req);
  ASSERT_TRUE(trusted.has_value()) << trusted.error().text();
  std::string body(64, '\0');
  auto n = trusted->body->read(body.data(), body.size());
  ASSERT_TRUE(n.has_value()) << n.error().text();
  EXPECT_EQ(body.substr(0, *n), "secret");
}

TEST_F(CurlTlsTest, NoRedirectFromHttpsToHttp) {
  TestServer plain;
  // Answers any request, so a redirect that was followed would succeed and show up in requests().
  plain.answerUnmatched(200, "got it");
  // A 307 keeps the method and the body, so following it would send the secret values over plain
  // http.
  secure_->answer("POST", "/v1/apps/web/secrets", 307, "",
                  {{"Location", plain.url() + "/v1/apps/web/secrets"}});
  quarn::testing::setEnv("SSL_CERT_FILE", secure_->certificateFile());
  Context ctx;
  auto res = defaultTransport()->roundTrip(
      ctx, HttpRequest{"POST",
                       secure_->url() + "/v1/apps/web/secrets",
                       {{"Content-Type", "application/json"}},
                       R"({"values":{"DATABASE_URL":"postgres://u:pw@db"}})"});
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().text(), "refusing to follow a redirect from https to http");
  EXPECT_EQ(secure_->requests().size(), 1u);
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace quarn::sys
