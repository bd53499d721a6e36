// The transport over WinHTTP in its blocking mode. Closing a handle does not
// end a pending receive everywhere (wine's WinHTTP goes on waiting), so each
// attempt runs its blocking calls on a worker of its own (worker.h): a
// cancelled caller returns at once and the worker closes the handles when
// the call comes back. A read first asks how much has arrived, so it never
// waits for more than is there. Redirects are left to redirect.h.
#include "sys/http.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "base/text.h"
#include "sys/origin.h"
#include "sys/process.h"
#include "sys/proxy.h"
#include "sys/redirect.h"
#include "sys/wide.h"
#include "sys/worker.h"

namespace quarn::sys {

namespace {

// Turns each %XX into the byte it encodes, so "p%40ss" becomes "p@ss". A '%' that two hex digits
// do not follow is kept as it is: "50%" stays "50%", and no input is refused.
std::string percentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A host and port that a connection goes to, for error texts.
struct Peer {
  std::string host;
  int port = 0;
};

// The peer is for error texts; the server string opens the session and is also its key in the
// transport's map. User and password are held already decoded.
struct Proxy {
  Peer peer;
  std::wstring server;  // "host:port", as WinHTTP takes it
  std::wstring user, password;
};

// The proxy of proxy.h in the form WinHTTP takes; nothing for a direct
// connection. WinHTTP speaks to proxies in plain HTTP only.
Result<std::optional<Proxy>> proxyFor(const std::string& url) {
  std::string proxyUrl = proxyForUrl(url, getEnv);
  if (proxyUrl.empty()) return std::nullopt;
  size_t schemeEnd = proxyUrl.find("://");
  std::string scheme = asciiLower(proxyUrl.substr(0, schemeEnd));
  if (scheme != "http") {
    return fail(Error::plain("unsupported proxy scheme " + quote(scheme) +
                             ": only http:// proxies can be used on Windows"));
  }
  std::string_view authority = std::string_view(proxyUrl).substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  Proxy proxy;
  // The last '@' ends the user info, so an unescaped '@' in a password does not cut the host
  // short.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    // Split first and decode after, so an escaped colon stays in its part: "a%3Ab:c" gives the
    // user "a:b" and the password "c".
    size_t colon = userinfo.find(':');
    proxy.user = widen(percentDecode(userinfo.substr(0, colon)));
    if (colon != std::string_view::npos) {
      proxy.password = widen(percentDecode(userinfo.substr(colon + 1)));
    }
    authority.remove_prefix(at + 1);
  }
  auto origin = originOf("http://" + std::string(authority));
  if (!origin) return fail(Error::plain("invalid proxy URL " + quote(proxyUrl)));
  // Without a port the proxy is on 1080, as with libcurl.
  size_t hostEnd = authority.front() == '[' ? authority.find(']') : 0;
  // For a bracketed address the search starts at the ']', so its own colons do not count as a
  // port: "[::1]" has none, "[::1]:3128" has one.
  bool hasPort = authority.find(':', hostEnd == std::string_view::npos ? 0 : hostEnd) !=
                 std::string_view::npos;
  // originOf fills in 80 when the port is left out, which is why hasPort has to tell that case
  // from a port that was written.
  proxy.peer = {origin->host, hasPort ? origin->port : 1080};
  // originOf strips the brackets of an IPv6 address; they go back on here so that the port can be
  // told from the address.
  std::string host =
      origin->host.find(':') != std::string::npos ? "[" + origin->host + "]" : origin->host;
  proxy.server = widen(host + ":" + std::to_string(proxy.peer.port));
  return proxy;
}

// The path and query of an absolute URL, "/" when it has no path.
std::string pathAndQuery(const std::string& url) {
  size_t from = url.find("://");
  from = from == std::string::npos ? 0 : from + 3;
  size_t start = url.find_first_of("/?#", from);
  if (start == std::string::npos) return "/";
  std::string rest = url.substr(start, url.find('#', start) - start);
  if (rest.empty() || rest.front() != '/') rest.insert(0, "/");
  return rest;
}

// Lets a system message continue a sentence: "The handle" becomes "the handle". A second letter
// that is not lower case leaves the text alone, so an abbreviation such as "TLS" keeps its
// capitals.
std::string lowerFirst(std::string text) {
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Looks the code up in winhttp.dll's message table and then in the system's, and returns an empty
// text when neither knows it. Inserts are ignored because no arguments are passed for them.
std::string systemText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n > 0 ? narrow(std::wstring_view(buffer, n)) : "";
  // With ALLOCATE_BUFFER the system allocates the text and the caller has to free it with
  // LocalFree.
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return lowerFirst(text);
}

// Several flags can be set at once and the first match wins: an unknown authority is reported
// before a wrong name. The result is empty when no flag here matches, and failure() then falls
// back to a general text.
std::string certificateProblem(DWORD flags, const std::string& host) {
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) {
    return "the certificate of " + host + " is not signed by a trusted authority";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) {
    return "the certificate of " + host + " is made out to another name";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) {
    return "the certificate of " + host + " has expired or is not valid yet";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) {
    return "the certificate of " + host + " has been revoked";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) {
    return "whether the certificate of " + host + " has been revoked could not be checked";
  }
  if (flags &
      (WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT | WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE)) {
    return "the certificate of " + host + " is not valid";
  }
  return "";
}

// Our own words for the failures a user meets; the system's for the rest.
Error failure(DWORD code, const Peer& server, const std::optional<Proxy>& proxy,
              DWORD certificateFlags) {
  // With a proxy the connection goes to the proxy, so connection errors name it. The certificate
  // cases below name the server instead, since the certificate is the server's even through a
  // proxy.
  const Peer& peer = proxy ? proxy->peer : server;
  std::string at = peer.host + " port " + std::to_string(peer.port);
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return Error::plain(proxy ? "failed to connect to the proxy " + at
                                : "failed to connect to " + at);
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return Error::plain(proxy ? "could not resolve proxy: " + peer.host
                                : "could not resolve host: " + peer.host);
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return Error::plain("the connection to " + at + " was closed unexpectedly");
    case ERROR_WINHTTP_TIMEOUT:
      return Error::plain("the connection to " + at + " timed out");
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return Error::plain("the answer from " + at + " is not valid HTTP");
    case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return Error::plain("the headers of the answer from " + at + " are too large");
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return Error::plain(certificateProblem(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, server.host));
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return Error::plain(
          certificateProblem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, server.host));
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return Error::plain(
          certificateProblem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, server.host));
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return Error::plain(
          certificateProblem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, server.host));
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      return Error::plain(
          certificateProblem(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, server.host));
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return Error::plain(
          certificateProblem(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, server.host));
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: {
      // These codes do not say what was wrong; the flags that onStatus stored do. With flags of 0
      // the text only says that the TLS connection failed.
      std::string problem = certificateProblem(certificateFlags, server.host);
      return Error::plain(!problem.empty() ? problem
                                           : "the TLS connection to " + server.host + " port " +
                                                 std::to_string(server.port) + " failed");
    }
    case ERROR_WINHTTP_SECURE_FAILURE_PROXY:
      return Error::plain("the TLS connection to the proxy " + at + " failed");
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return Error::plain(server.host + " asks for a client certificate");
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Error::plain("out of memory");
    default: {
      // The number stays in the text so that a message in the system's language can still be
      // looked up. Without a message the number stands alone, as in "WinHTTP error 87".
      std::string text = systemText(code);
      std::string number = "WinHTTP error " + std::to_string(code);
      return Error::plain(text.empty() ? number : text + " (" + number + ")");
    }
  }
}

// Owns one WinHTTP session handle, which must not be null. Copying is ruled out because two copies
// would close the same handle twice; sharing goes through shared_ptr.
class Session {
 public:
  explicit Session(HINTERNET handle) : handle_(handle) {}
  ~Session() { WinHttpCloseHandle(handle_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  HINTERNET handle() const { return handle_; }

 private:
  HINTERNET handle_;
};

// The handles of one attempt. They are closed by whoever lets go last: the
// attempt, or a call still running on its worker.
struct Handles {
  std::shared_ptr<Session> session;
  HINTERNET connect = nullptr;
  HINTERNET request = nullptr;
  // What the status callback learnt of a certificate that was refused.
  DWORD certificateFlags = 0;

  // Children are closed before their parents: the request, then the connection, and the session is
  // let go last, when the members are destroyed after this body. Null handles are skipped, so a
  // half-finished open() cleans up here too.
  ~Handles() {
    if (request != nullptr) WinHttpCloseHandle(request);
    if (connect != nullptr) WinHttpCloseHandle(connect);
  }
};

// Runs when WinHTTP refuses a certificate. The context is the raw Handles pointer set in open(),
// valid here because the worker's call holds a share of the Handles. exchange() reads the flags
// only once that call is done.
void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0 || info == nullptr ||
      length < sizeof(DWORD)) {
    return;
  }
  reinterpret_cast<Handles*>(context)->certificateFlags = *static_cast<DWORD*>(info);
}

// What the worker brings back from exchange(). It is shared with the worker, so a call that
// outlives a cancelled caller still writes into live memory. An error of 0 means that the other
// fields are filled in.
struct Answer {
  DWORD error = 0;
  int status = 0;
  std::wstring rawHeaders;
};

// One read, shared with the worker as Answer is. The first two fields are set before the worker
// starts, the other two by the worker. Empty data with no error means the end of the body.
struct Chunk {
  size_t wanted = 0;
  bool keepLastByte = false;
  DWORD error = 0;
  std::string data;
};

// WinHTTP turns header bytes into text, and text into header bytes, with the
// ANSI code page; doing the same the other way gives back the bytes.
Headers parseHeaders(const std::wstring& raw) {
  Headers headers;
  std::string text = narrowAnsi(raw);
  std::string_view rest = text;
  // The raw block starts with the status line, such as "HTTP/1.1 200 OK", which is no header and
  // is dropped.
  bool statusLine = true;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (statusLine) {
      statusLine = false;
      continue;
    }
    size_t colon = line.find(':');
    // This also passes over the empty line that ends the block.
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(std::string(trimAsciiSpace(line.substr(0, colon))),
                         std::string(trimAsciiSpace(line.substr(colon + 1))));
  }
  return headers;
}

// One request and its answer, used in a fixed order: open(), exchange(), then read() until it
// returns 0. Both blocking steps give the worker a share of the handles and of their result, and
// look at the result only if run() reports that the call finished. After an error the attempt is
// dropped, not used again.
class Attempt {
 public:
  Attempt(Context& ctx, std::shared_ptr<Session> session, Peer server, std::optional<Proxy> proxy)
      : ctx_(ctx), server_(std::move(server)), proxy_(std::move(proxy)) {
    handles_ = std::make_shared<Handles>();
    handles_->session = std::move(session);
  }

  // Everything up to sending, none of which touches the network.
  Status open(const HttpRequest& req, bool secure) {
    HINTERNET session = handles_->session->handle();
    handles_->connect = WinHttpConnect(session, widen(server_.host).c_str(),
                                       static_cast<INTERNET_PORT>(server_.port), 0);
    // Early returns need no clean-up of their own, since the Handles destructor closes whatever
    // was opened.
    if (handles_->connect == nullptr) return fail(failure(GetLastError(), server_, proxy_, 0));
    std::wstring method = widen(req.method.empty() ? "GET" : req.method);
    // The URL is sent as the client escaped it.
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                  (secure ? WINHTTP_FLAG_SECURE : 0);
    handles_->request =
        WinHttpOpenRequest(handles_->connect, method.c_str(), widen(pathAndQuery(req.url)).c_str(),
                           nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (handles_->request == nullptr) return fail(failure(GetLastError(), server_, proxy_, 0));
    HINTERNET request = handles_->request;

    // The context has to be in place before the request is sent, because the TLS handshake that
    // may call onStatus happens during sending.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(handles_.get());
    WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    WinHttpSetStatusCallback(request, &onStatus, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    // Redirects are ours to follow; cookies and credentials are never sent
    // on the system's own initiative.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);

    if (proxy_) {
      // The session knows only the proxy's address, so the credentials are set on each request. A
      // password without a user name is not used.
      if (!proxy_->user.empty()) {
        WinHttpSetOption(request, WINHTTP_OPTION_PROXY_USERNAME, proxy_->user.data(),
                         static_cast<DWORD>(proxy_->user.size()));
        WinHttpSetOption(request, WINHTTP_OPTION_PROXY_PASSWORD, proxy_->password.data(),
                         static_cast<DWORD>(proxy_->password.size()));
      }
    }

    // The fields are joined into one block of "Name: value" lines, so a single call adds them all.
    std::wstring lines;
    for (const auto& [name, value] : req.headers) {
      lines += widenAnsi(name) + L": " + widenAnsi(value) + L"\r\n";
    }
    if (!lines.empty() &&
        !WinHttpAddRequestHeaders(request, lines.c_str(), static_cast<DWORD>(lines.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return fail(failure(GetLastError(), server_, proxy_, 0));
    }
    return {};
  }

  // Sends the request and waits for the final answer's status and headers.
  Result<HttpResponse> exchange(const std::optional<std::string>& body) {
    // WinHTTP takes lengths as DWORD; without this check the cast below would cut a larger size
    // down to its low 32 bits.
    if (body && body->size() > MAXDWORD) return fail(Error::plain("request body too large"));
    // A copy, because the caller's body may be gone while a cancelled send is still running. No
    // body and an empty one are sent alike, with length 0.
    auto sent = std::make_shared<std::string>(body.value_or(""));
    auto answer = std::make_shared<Answer>();
    bool done = worker_.run(ctx_, [handles = handles_, sent, answer] {
      HINTERNET request = handles->request;
      DWORD length = static_cast<DWORD>(sent->size());
      void* data = length == 0 ? WINHTTP_NO_REQUEST_DATA : sent->data();
      if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0) ||
          !WinHttpReceiveResponse(request, nullptr)) {
        // The last error belongs to the thread that made the call, so it has to be fetched here on
        // the worker and not after run().
        answer->error = GetLastError();
        return;
      }
      DWORD status = 0, size = sizeof status;
      if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        answer->error = GetLastError();
        return;
      }
      answer->status = static_cast<int>(status);
      // The first query has no buffer and is expected to fail; it only reports the size needed, in
      // bytes. With two-byte characters, 300 bytes give a buffer of 151, one to spare.
      size = 0;
      WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                          WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
      answer->rawHeaders.assign(size / sizeof(wchar_t) + 1, L'\0');
      size = static_cast<DWORD>(answer->rawHeaders.size() * sizeof(wchar_t));
      if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF,
                               WINHTTP_HEADER_NAME_BY_INDEX, answer->rawHeaders.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        answer->error = GetLastError();
        return;
      }
      // After success the size no longer counts the closing null, so this trims the buffer to the
      // text itself.
      answer->rawHeaders.resize(size / sizeof(wchar_t));
    });
    // The call may still be running and writing to the answer, so nothing of it may be read on
    // this path.
    if (!done) return fail(Error::canceled());
    if (answer->error != 0) {
      return fail(failure(answer->error, server_, proxy_, handles_->certificateFlags));
    }
    HttpResponse response;
    response.status = answer->status;
    response.headers = parseHeaders(answer->rawHeaders);
    auto coding = headerValue(response.headers, "Transfer-Encoding");
    // Kept for read(), which treats chunked answers differently. The search is for a part of the
    // value, so "gzip, chunked" counts as well.
    chunked_ = coding && asciiLower(*coding).find("chunked") != std::string::npos;
    return response;
  }

  // Returns up to n bytes, or 0 at the end of the body. It may return fewer than asked for while
  // more is still to come.
  Result<size_t> read(char* buf, size_t n) {
    // This test has to come first: once the end was seen, handles_ is empty and must not be used.
    // Asking for 0 bytes is answered here too, without marking the end.
    if (ended_ || n == 0) return 0;
    auto chunk = std::make_shared<Chunk>();
    chunk->wanted = std::min<size_t>(n, MAXDWORD);
    // wine's WinHTTP hands over the end of a chunk only once the size line
    // of the next chunk is in. Leaving the last byte that has arrived for
    // the next read lets everything before it through at once, so a log
    // line is complete as soon as its closing brace is here.
    chunk->keepLastByte = chunked_;
    bool done = worker_.run(ctx_, [handles = handles_, chunk] {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(handles->request, &available)) {
        chunk->error = GetLastError();
        return;
      }
      // Waiting for data and finding none means that the answer is complete; the data stays empty
      // to say so.
      if (available == 0) return;
      size_t take = std::min<size_t>(available, chunk->wanted);
      // With 10 bytes there and room for more, 9 are taken and the next read finds the last one. A
      // single byte is taken at once, or reading would never move on. When the buffer takes only 4
      // of 10, nothing needs holding back.
      if (chunk->keepLastByte && take == available && take > 1) --take;
      chunk->data.resize(take);
      DWORD got = 0;
      if (!WinHttpReadData(handles->request, chunk->data.data(),
                           static_cast<DWORD>(chunk->data.size()), &got)) {
        chunk->error = GetLastError();
        return;
      }
      chunk->data.resize(got);
    });
    if (!done) return fail(Error::canceled());
    if (chunk->error != 0) return fail(failure(chunk->error, server_, proxy_, 0));
    if (chunk->data.empty()) {
      // The whole answer is in: the connection can serve the next request.
      ended_ = true;
      // Letting go of the request handle here, not when the body is destroyed, frees the
      // connection even if the caller keeps the response for long.
      handles_.reset();
      return 0;
    }
    // The worker never sees buf: after a cancel the caller may free it while the call is still
    // running. Only a finished read is copied, and its size is at most n.
    std::memcpy(buf, chunk->data.data(), chunk->data.size());
    return chunk->data.size();
  }

 private:
  // A reference that read() still uses after roundTrip has returned, so the context has to outlive
  // the response body.
  Context& ctx_;
  Peer server_;
  std::optional<Proxy> proxy_;
  std::shared_ptr<Handles> handles_;
  Worker worker_;
  bool chunked_ = false;
  bool ended_ = false;
};

// Keeps the attempt, and with it the connection, alive for as long as the body is being read.
class WinHttpBody : public HttpBody {
 public:
  explicit WinHttpBody(std::unique_ptr<Attempt> attempt) : attempt_(std::move(attempt)) {}

  Result<size_t> read(char* buf, size_t n) override {
    // After close() a read reports the end of the body, not an error.
    if (!attempt_) return 0;
    return attempt_->read(buf, n);
  }

  Status close() override {
    // Drops this side's share of the handles. If a cancelled call still runs, they are closed when
    // it lets go of its own share.
    attempt_.reset();
    return {};
  }

 private:
  std::unique_ptr<Attempt> attempt_;
};

// Makes a new attempt for each request that followRedirects asks for, and keeps the sessions they
// share. The attempt ends up inside the response body, so roundTrip returns when the headers are
// in and the body is read later.
class WinHttpTransport : public HttpTransport {
 public:
  Result<HttpResponse> roundTrip(Context& ctx, const HttpRequest& req) override {
    if (ctx.canceled()) return fail(Error::canceled());
    return followRedirects(req, [&](const HttpRequest& current) -> Result<HttpResponse> {
      // Looked up from the URL at hand, so a redirect from http to https, or to a host in
      // NO_PROXY, can change the proxy.
      auto proxy = proxyFor(current.url);
      if (!proxy) return fail(proxy.error());
      // The session must be found before the attempt is built, since the proxy is moved into the
      // attempt.
      auto session = sessionFor(*proxy);
      if (!session) return fail(session.error());
      auto origin = originOf(current.url);
      auto attempt = std::make_unique<Attempt>(ctx, *session, Peer{origin->host, origin->port},
                                               std::move(*proxy));
      Status opened = attempt->open(current, origin->scheme == "https");
      if (!opened) return fail(opened.error());
      auto response = attempt->exchange(current.body);
      if (!response) return response;
      response->body = std::make_unique<WinHttpBody>(std::move(attempt));
      return response;
    });
  }

 private:
  // One session per proxy, since a proxy set on a request alone is ignored
  // by wine; each keeps its connections for later requests.
  Result<std::shared_ptr<Session>> sessionFor(const std::optional<Proxy>& proxy) {
    // The empty string is the key for direct connections. Credentials are not part of the key, so
    // two users of one proxy share a session.
    std::wstring server = proxy ? proxy->server : L"";
    // Held until the new session is stored, so two threads asking for the same proxy at once
    // cannot open two.
    std::lock_guard lock(mu_);
    if (auto it = sessions_.find(server); it != sessions_.end()) return it->second;
    // No agent: the caller's User-Agent header is the only one sent.
    HINTERNET handle = proxy ? WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, server.c_str(),
                                           WINHTTP_NO_PROXY_BYPASS, 0)
                             : WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (handle == nullptr) {
      return fail(failure(GetLastError(), Peer{}, std::nullopt, 0).wrap("starting WinHTTP"));
    }
    // No time limit of our own: a followed log stream may be silent for hours.
    WinHttpSetTimeouts(handle, 0, 0, 0, 0);
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    // A Windows that does not know TLS 1.3 rejects the whole set of flags, not just the new one,
    // so TLS 1.2 is then set alone.
    if (!WinHttpSetOption(handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      WinHttpSetOption(handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
    }
    auto session = std::make_shared<Session>(handle);
    sessions_.emplace(server, session);
    return session;
  }

  // Guards sessions_, as roundTrip may run on several threads.
  std::mutex mu_;
  // Entries are not removed, so a session lives at least as long as the transport.
  std::map<std::wstring, std::shared_ptr<Session>> sessions_;
};

}  // namespace

std::shared_ptr<HttpTransport> defaultTransport() {
  // One transport for the whole process, created at the first call, so all callers share its
  // sessions and their open connections.
  static const std::shared_ptr<HttpTransport> transport = std::make_shared<WinHttpTransport>();
  return transport;
}

}  // namespace quarn::sys
