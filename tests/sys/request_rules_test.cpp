// The portable rules that every system's transport shares: origins, proxy
// choice, where a Location points, what a redirect sends and which redirects
// are followed.
#include <gtest/gtest.h>

#include <map>

#include "sys/origin.h"
#include "sys/proxy.h"
#include "sys/redirect.h"
#include "sys/url_reference.h"

namespace quarn::sys {
namespace {

using Vars = std::map<std::string, std::string>;

// The map is captured by value, so the returned function may outlive a temporary passed in, as in
// lookup({{"https_proxy", "p:1"}}). An unset name reads as an empty string, and names match by
// exact case, which keeps HTTPS_PROXY and https_proxy apart on every system.
EnvLookup lookup(const Vars& vars) {
  return [vars](std::string_view name) {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
}

TEST(OriginTest, SchemeHostAndPort) {
  struct Case {
    const char* url;
    std::optional<Origin> want;
  };
  // Scheme and host come back in lower case, user info and the brackets of an IPv6 address are
  // dropped, and a missing port is filled in from the scheme: 443 for https, 80 for http. A scheme
  // with no known default, such as ftp, still has an origin, with port 0. Port 99999 is refused
  // because it is above 65535.
  const Case cases[] = {
      {"https://api.example.com/v1/info", Origin{"https", "api.example.com", 443}},
      {"HTTP://API.Example.COM", Origin{"http", "api.example.com", 80}},
      {"http://127.0.0.1:8080?x=1", Origin{"http", "127.0.0.1", 8080}},
      {"https://user:pw@host:9443/p", Origin{"https", "host", 9443}},
      {"http://[::1]:81/x", Origin{"http", "::1", 81}},
      {"https://[fe80::1]/", Origin{"https", "fe80::1", 443}},
      {"http://h#frag", Origin{"http", "h", 80}},
      {"ftp://h/x", Origin{"ftp", "h", 0}},
      {"/relative/path", std::nullopt},
      {"http:///nohost", std::nullopt},
      {"http://h:99999/", std::nullopt},
      {"http://h:8x/", std::nullopt},
      {"http://[::1/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = originOf(c.url);
    // This must stop the test on a mismatch: the checks below read c.want whenever got holds a
    // value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.url;
    if (got) {
      EXPECT_EQ(got->scheme, c.want->scheme) << c.url;
      EXPECT_EQ(got->host, c.want->host) << c.url;
      EXPECT_EQ(got->port, c.want->port) << c.url;
    }
  }
}

TEST(ProxyTest, ChoiceByVariables) {
  const Vars both = {{"HTTPS_PROXY", "http://secure-proxy:3128"},
                     {"HTTP_PROXY", "plain-proxy:8080"}};
  struct Case {
    const char* name;
    Vars vars;
    const char* url;
    const char* want;
  };
  // An empty result means a direct connection. Loopback hosts go direct with no NO_PROXY set. In a
  // CGI process a request header named Proxy arrives as HTTP_PROXY, so once REQUEST_METHOD is set
  // the upper-case name is ignored; the lower-case one cannot come from a header and still counts.
  const Case cases[] = {
      {"https uses HTTPS_PROXY", both, "https://api.example.com/", "http://secure-proxy:3128"},
      {"http uses HTTP_PROXY, scheme added", both, "http://api.example.com/",
       "http://plain-proxy:8080"},
      {"no HTTP_PROXY fallback for https", {{"HTTP_PROXY", "p:1"}}, "https://api.example.com/", ""},
      {"lower case read too", {{"https_proxy", "lp:1"}}, "https://a.example/", "http://lp:1"},
      {"upper case first",
       {{"HTTPS_PROXY", "up:1"}, {"https_proxy", "lp:1"}},
       "https://a.example/",
       "http://up:1"},
      {"nothing set", {}, "https://a.example/", ""},
      {"loopback name direct", both, "https://localhost:8443/", ""},
      {"loopback address direct", both, "http://127.0.0.2/", ""},
      {"ipv6 loopback direct", both, "http://[::1]:80/", ""},
      {"CGI ignores HTTP_PROXY",
       {{"HTTP_PROXY", "evil:1"}, {"REQUEST_METHOD", "GET"}},
       "http://a.example/",
       ""},
      {"CGI keeps http_proxy",
       {{"http_proxy", "ok:1"}, {"REQUEST_METHOD", "GET"}},
       "http://a.example/",
       "http://ok:1"},
      {"https proxy kept as is",
       {{"HTTPS_PROXY", "https://tls-proxy:443"}},
       "https://a.example/",
       "https://tls-proxy:443"},
      {"no url", both, "not a url", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proxyForUrl(c.url, lookup(c.vars)), c.want) << c.name;
  }
}

TEST(ProxyTest, NoProxyEntries) {
  struct Case {
    const char* noProxy;
    const char* url;
    bool direct;
  };
  const Case cases[] = {
      {"*", "https://anything.example/", true},
      {"example.com", "https://example.com/", true},
      {"example.com", "https://api.example.com/", true},
      {"example.com", "https://notexample.com/", false},
      {".example.com", "https://api.example.com/", true},
      {".example.com", "https://example.com/", false},
      {"*.example.com", "https://api.example.com/", true},
      {"EXAMPLE.com", "https://Api.Example.Com/", true},
      {"other.org, example.com ", "https://api.example.com/", true},
      {"example.com:8443", "https://example.com:8443/", true},
      {"example.com:8443", "https://example.com/", false},
      {"10.1.2.3", "https://10.1.2.3/", true},
      {"10.0.0.0/8", "https://10.200.0.1/", true},
      {"10.0.0.0/8", "https://11.0.0.1/", false},
      {"10.0.0.0/8", "https://ten.example/", false},
      {"[2001:db8::1]:443", "https://[2001:db8::1]/", true},
      {"2001:db8::1", "https://[2001:db8::1]/", true},
      {"", "https://example.com/", false},
      {",,", "https://example.com/", false},
  };
  for (const auto& c : cases) {
    // HTTPS_PROXY is set for each row and each URL is https, so an empty answer can only be the
    // work of NO_PROXY.
    Vars vars = {{"HTTPS_PROXY", "proxy:3128"}, {"NO_PROXY", c.noProxy}};
    std::string got = proxyForUrl(c.url, lookup(vars));
    EXPECT_EQ(got.empty(), c.direct) << "NO_PROXY=" << c.noProxy << " " << c.url;
  }
  // The lower-case name counts when the upper-case one is unset.
  EXPECT_EQ(proxyForUrl("https://example.com/",
                        lookup({{"https_proxy", "p:1"}, {"no_proxy", "example.com"}})),
            "");
}

// Leaving out the body gives a request with no body at all, which the redirect tests tell apart
// from one that has a body.
HttpRequest request(std::string method, std::string url, Headers headers,
                    std::optional<std::string> body = std::nullopt) {
  return HttpRequest{std::move(method), std::move(url), std::move(headers), std::move(body)};
}

TEST(RedirectTest, MethodAndBody) {
  HttpRequest post =
      request("POST", "https://api.example.com/v1/apps",
              {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, "{}");
  struct Case {
    int status;
    const char* method;
    std::optional<std::string> wantMethod;  // nothing: not followed
    bool keepsBody;
  };
  // 301, 302 and 303 turn POST into GET and drop the body, while 307 and 308 repeat method and
  // body. HEAD stays HEAD on 303, since a GET would ask for a body the caller did not want. 300
  // and 304 are in the 3xx range but are not followed.
  const Case cases[] = {
      {301, "POST", "GET", false},       {302, "POST", "GET", false},
      {303, "POST", "GET", false},       {303, "HEAD", "HEAD", false},
      {307, "POST", "POST", true},       {308, "PUT", "PUT", true},
      {302, "GET", "GET", false},        {300, "GET", std::nullopt, false},
      {304, "GET", std::nullopt, false}, {200, "GET", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Only the method changes, so even the GET and HEAD rows start with a body and a Content-Type.
    // The row 302 GET therefore shows that the body is dropped because of the status, even where
    // the method stays the same.
    HttpRequest current = post;
    current.method = c.method;
    auto next = redirectRequest(post, current, c.status, "https://api.example.com/v1/other");
    ASSERT_EQ(next.has_value(), c.wantMethod.has_value()) << c.status << " " << c.method;
    if (!next) continue;
    EXPECT_EQ(next->method, *c.wantMethod) << c.status;
    EXPECT_EQ(next->url, "https://api.example.com/v1/other");
    EXPECT_EQ(next->body.has_value(), c.keepsBody) << c.status;
    // Content-Type describes the body, so it has to go when the body goes; Accept, checked next,
    // stays either way.
    EXPECT_EQ(headerValue(next->headers, "Content-Type").has_value(), c.keepsBody) << c.status;
    EXPECT_EQ(headerValue(next->headers, "Accept"), "application/json") << c.status;
  }
  // A status that is normally followed still leads nowhere without a Location.
  EXPECT_FALSE(redirectRequest(post, post, 302, "").has_value());
}

TEST(RedirectTest, CredentialsOnlyToTheOriginalServer) {
  // The name is in lower case here and looked up as Authorization below, so both the lookup and
  // the removal of credentials must ignore the case of header names.
  HttpRequest original =
      request("GET", "https://api.example.com/v1/info",
              {{"authorization", "Bearer t"}, {"Cookie", "c=1"}, {"User-Agent", "quarn/dev"}});
  struct Case {
    const char* location;
    bool keepsCredentials;
  };
  // The same server means equal scheme, host and port after normalizing: API.EXAMPLE.COM:443
  // equals api.example.com over https. A sibling subdomain, another port, or a longer name that
  // merely begins with the original host counts as a different server.
  const Case cases[] = {
      {"https://api.example.com/v2/info", true},
      {"https://API.EXAMPLE.COM:443/x", true},
      {"https://other.example.com/v1/info", false},
      {"https://evil.example/steal", false},
      {"http://api.example.com/v1/info", false},  // in the clear
      {"https://api.example.com:8443/v1/info", false},
      {"https://api.example.com.evil.example/", false},
  };
  for (const auto& c : cases) {
    auto next = redirectRequest(original, original, 302, c.location);
    ASSERT_TRUE(next.has_value()) << c.location;
    EXPECT_EQ(headerValue(next->headers, "Authorization").has_value(), c.keepsCredentials)
        << c.location;
    EXPECT_EQ(headerValue(next->headers, "Cookie").has_value(), c.keepsCredentials) << c.location;
    EXPECT_EQ(headerValue(next->headers, "User-Agent"), "quarn/dev") << c.location;
  }

  // Judged against the original request: a hop through another host and
  // back to the original one carries the token again, and only there.
  auto away = redirectRequest(original, original, 302, "https://cdn.example/x");
  ASSERT_TRUE(away.has_value());
  // The request in away has already lost its Authorization header, so the token found below can
  // only have been taken from the original request. Building each hop from the previous one alone
  // would lose it.
  auto back = redirectRequest(original, *away, 302, "https://api.example.com/y");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(headerValue(back->headers, "Authorization"), "Bearer t");
}

TEST(UrlReferenceTest, ResolvesAgainstTheRequestUrl) {
  const std::string base = "http://a.example:8080/b/c/d;p?q";
  struct Case {
    const char* ref;
    std::optional<std::string> want;
  };
  // A relative path replaces what follows the last slash of the base path, so g lands in /b/c/.
  // Each .. removes one segment and stops at the root, which is why ../../../g gives /g; in
  // g;x=1/../y the whole segment g;x=1 is removed. A lone ?y keeps the path, and fragments are
  // dropped. Non-ASCII bytes are percent-encoded, but spaces and line breaks are refused, so a
  // Location cannot add header lines to the next request.
  const Case cases[] = {
      {"g", "http://a.example:8080/b/c/g"},
      {"./g", "http://a.example:8080/b/c/g"},
      {"g/", "http://a.example:8080/b/c/g/"},
      {"/g", "http://a.example:8080/g"},
      {"//other.example/g", "http://other.example/g"},
      {"?y", "http://a.example:8080/b/c/d;p?y"},
      {"g?y#s", "http://a.example:8080/b/c/g?y"},
      {"#s", "http://a.example:8080/b/c/d;p?q"},
      {".", "http://a.example:8080/b/c/"},
      {"..", "http://a.example:8080/b/"},
      {"../..", "http://a.example:8080/"},
      {"../../../g", "http://a.example:8080/g"},
      {"/./g/../h", "http://a.example:8080/h"},
      {"g;x=1/../y", "http://a.example:8080/b/c/y"},
      {"https://secure.example", "https://secure.example/"},
      {"HTTPS://Secure.Example/x/./y", "HTTPS://Secure.Example/x/y"},
      {"/caf\xc3\xa9", "http://a.example:8080/caf%C3%A9"},
      {"/a b", std::nullopt},
      {"/a\r\nX-Evil: 1", std::nullopt},
      {"mailto:someone", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveReference(base, c.ref), c.want) << c.ref;
  }
  // A base without a path counts as having the root path, so the slash is supplied; a base without
  // scheme and host cannot be resolved against.
  EXPECT_EQ(resolveReference("http://h", "x"), "http://h/x");
  EXPECT_EQ(resolveReference("/not/absolute", "x"), std::nullopt);
}

// A body whose closing is counted.
class CountedBody : public HttpBody {
 public:
  // The counter is held by reference and must outlive the body. The tests declare their
  // ScriptedServers before the response, so the response is destroyed first.
  explicit CountedBody(int& closes) : closes_(closes) {}
  Result<size_t> read(char*, size_t) override { return 0; }
  Status close() override {
    // Only explicit calls of close() are counted. Destroying the body adds nothing, so the tests
    // notice when an answer is dropped without being closed.
    ++closes_;
    return {};
  }

 private:
  int& closes_;
};

// Answers each request by a table of URL to status and Location, and keeps
// the requests it was given.
class ScriptedServers {
 public:
  struct Answer {
    int status;
    std::string location;
  };
  explicit ScriptedServers(std::map<std::string, Answer> answers) : answers_(std::move(answers)) {}

  // The returned function keeps a pointer to this object, which must stay in place while it is
  // used. A request is recorded before it is answered, and a URL missing from the table gets a 404
  // without a Location, so a wrongly resolved redirect ends the chain with a visible status.
  SendOnce sender() {
    return [this](const HttpRequest& req) -> Result<HttpResponse> {
      sent.push_back(req);
      auto it = answers_.find(req.url);
      HttpResponse res;
      res.status = it == answers_.end() ? 404 : it->second.status;
      // An empty location stands for an answer that has no Location header at all, not for an
      // empty header.
      if (it != answers_.end() && !it->second.location.empty()) {
        res.headers.emplace_back("Location", it->second.location);
      }
      res.body = std::make_unique<CountedBody>(closes);
      return res;
    };
  }

  std::vector<HttpRequest> sent;
  int closes = 0;

 private:
  std::map<std::string, Answer> answers_;
};

TEST(FollowRedirectsTest, FollowsToTheFinalAnswer) {
  // The POST becomes a GET at the 301, and moving up from http to https is allowed. The second
  // Location is relative: against /v1/apps, ../v2/apps?x=1 leaves /v1/ and gives /v2/apps?x=1.
  ScriptedServers servers({
      {"http://api.example/start", {301, "https://api.example/v1/apps"}},
      {"https://api.example/v1/apps", {307, "../v2/apps?x=1"}},
      {"https://api.example/v2/apps?x=1", {200, ""}},
  });
  auto res =
      followRedirects(request("POST", "http://api.example/start", {}, "{}"), servers.sender());
  ASSERT_TRUE(res.has_value()) << res.error().text();
  EXPECT_EQ(res->status, 200);
  ASSERT_EQ(servers.sent.size(), 3u);
  EXPECT_EQ(servers.sent[1].method, "GET");
  EXPECT_EQ(servers.sent[2].url, "https://api.example/v2/apps?x=1");
  // Both redirect answers were closed; the final one is the caller's.
  EXPECT_EQ(servers.closes, 2);
}

TEST(FollowRedirectsTest, RefusesADowngradeToPlainHttp) {
  // The rule must hold for each status that is followed; 307 and 308 matter most, as they would
  // repeat the body with its values over plain http.
  for (int status : {301, 302, 303, 307, 308}) {
    ScriptedServers servers({
        {"https://api.example/v1/secrets", {status, "http://api.example/v1/secrets"}},
    });
    auto res = followRedirects(
        request("POST", "https://api.example/v1/secrets", {{"Content-Type", "application/json"}},
                R"({"values":{"DB":"pw"}})"),
        servers.sender());
    ASSERT_FALSE(res.has_value()) << status;
    EXPECT_EQ(res.error().text(), "refusing to follow a redirect from https to http");
    // One request sent means the http URL never reached the sender. Its answer is closed all the
    // same, because the caller gets an error and has no body to close.
    EXPECT_EQ(servers.sent.size(), 1u) << status;
    EXPECT_EQ(servers.closes, 1) << status;
  }

  // Judged hop by hop: a downgrade after an upgrade is refused as well.
  ScriptedServers servers({
      {"http://a.example/", {302, "https://b.example/"}},
      {"https://b.example/", {302, "http://c.example/"}},
  });
  auto res = followRedirects(request("GET", "http://a.example/", {}), servers.sender());
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().text(), "refusing to follow a redirect from https to http");
  EXPECT_EQ(servers.sent.size(), 2u);
}

TEST(FollowRedirectsTest, StopsAfterTenRedirects) {
  // The relative /loop resolves to the URL just requested, so the chain has no end of its own.
  ScriptedServers servers({{"http://a.example/loop", {302, "/loop"}}});
  auto res = followRedirects(request("GET", "http://a.example/loop", {}), servers.sender());
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().text(), "stopped after 10 redirects");
  // The first request plus ten followed redirects make 11. The eleventh answer is a redirect too;
  // it is closed and reported as the error.
  EXPECT_EQ(servers.sent.size(), 11u);
  EXPECT_EQ(servers.closes, 11);
}

TEST(FollowRedirectsTest, AnUnusableLocationIsTheAnswer) {
  // In turn: no Location header, one with a space that cannot be resolved, and one without a host.
  for (const char* location : {"", "/a b", "mailto:x"}) {
    ScriptedServers servers({{"http://a.example/", {302, location}}});
    auto res = followRedirects(request("GET", "http://a.example/", {}), servers.sender());
    ASSERT_TRUE(res.has_value()) << location;
    EXPECT_EQ(res->status, 302) << location;
    // The redirect answer is handed to the caller with its body still open, so closing it is the
    // caller's task.
    EXPECT_EQ(servers.closes, 0) << location;
  }
}

TEST(FollowRedirectsTest, EveryHopIsCheckedBeforeItIsSent) {
  struct Case {
    HttpRequest req;
    std::string location;  // of the first answer; empty: the request itself is refused
    std::string wantError;
    size_t wantSent;
  };
  // The first four rows fail on the request itself, so nothing is sent. In the last one the first
  // request goes out and its target is refused: unlike mailto:x above, an ftp URL with a host is a
  // usable Location, so it ends in an error instead of returning the 302.
  const Case cases[] = {
      {request("GET", "ftp://a.example/x", {}), "", "unsupported protocol scheme \"ftp\"", 0},
      {request("GET", "a.example/x", {}), "", "unsupported protocol scheme \"\"", 0},
      {request("GET", "http://a.example/", {{"X-Token", "a\r\nX-Evil: 1"}}), "",
       "invalid header field value for \"X-Token\"", 0},
      {request("GET", "http://a.example/", {{"Bad Name", "x"}}), "",
       "invalid header field name \"Bad Name\"", 0},
      {request("GET", "http://a.example/", {}), "ftp://a.example/file",
       "unsupported protocol scheme \"ftp\"", 1},
  };
  for (const auto& c : cases) {
    // For the rows with bad headers the URL is in the table, so without the check they would get a
    // plain 302 and the test would fail on the missing error.
    ScriptedServers servers({{"http://a.example/", {302, c.location}}});
    auto res = followRedirects(c.req, servers.sender());
    ASSERT_FALSE(res.has_value()) << c.wantError;
    EXPECT_EQ(res.error().text(), c.wantError);
    EXPECT_EQ(servers.sent.size(), c.wantSent) << c.wantError;
  }
}

}  // namespace
}  // namespace quarn::sys
