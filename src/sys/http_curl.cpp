// The transport over libcurl. Each attempt is one easy handle driven by its
// own multi handle on the calling thread, so that the answer's body is read
// as it arrives: each attempt pumps until its answer's headers are in, and
// each read pumps until some bytes are. Redirects are left to redirect.h.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "base/text.h"
#include "sys/curl_library.h"
#include "sys/http.h"
#include "sys/proxy.h"
#include "sys/redirect.h"

namespace quarn::sys {

namespace {

// Body bytes held before the transfer is paused; curl hands over at most
// CURL_MAX_WRITE_SIZE more, so an endless answer needs constant memory.
constexpr size_t kBufferLimit = 256 * 1024;
// How long one wait for the network lasts; a cancellation wakes it at once.
constexpr int kPollMillis = 1000;

std::string processEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

std::string lowerFirst(std::string text) {
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Connections, name lookups and TLS sessions kept between requests, so that
// a command that polls does not connect anew every time.
class ConnectionPool {
 public:
  explicit ConnectionPool(const CurlLibrary& curl) : curl_(curl), share_(curl.share_init()) {
    if (share_ == nullptr) return;
    curl_.share_setopt(share_, CURLSHOPT_LOCKFUNC, &ConnectionPool::lock);
    curl_.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &ConnectionPool::unlock);
    curl_.share_setopt(share_, CURLSHOPT_USERDATA, this);
    for (curl_lock_data data :
         {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      curl_.share_setopt(share_, CURLSHOPT_SHARE, data);
    }
  }
  ~ConnectionPool() {
    if (share_ != nullptr) curl_.share_cleanup(share_);
  }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  CURLSH* share() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ConnectionPool*>(self)->mutexes_[data % CURL_LOCK_DATA_LAST].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ConnectionPool*>(self)->mutexes_[data % CURL_LOCK_DATA_LAST].unlock();
  }

  const CurlLibrary& curl_;
  CURLSH* share_;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

class Transfer {
 public:
  Transfer(const CurlLibrary& curl, Context& ctx, CURLSH* share)
      : curl_(curl), ctx_(ctx), share_(share) {}

  ~Transfer() {
    wake_.reset();
    if (multi_ != nullptr && easy_ != nullptr) curl_.multi_remove_handle(multi_, easy_);
    if (easy_ != nullptr) curl_.easy_cleanup(easy_);
    if (multi_ != nullptr) curl_.multi_cleanup(multi_);
    if (headerList_ != nullptr) curl_.slist_free_all(headerList_);
  }

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  Status start(const HttpRequest& req) {
    multi_ = curl_.multi_init();
    easy_ = curl_.easy_init();
    if (multi_ == nullptr || easy_ == nullptr) return fail(Error::plain("out of memory"));
    // An interrupt ends the library's poll early (it takes EINTR for a
    // timeout) and pump() then asks canceled(), so no thread has to watch
    // for it; the callback wakes the poll when another thread cancels.
    wake_.emplace(
        ctx_, [this] { curl_.multi_wakeup(multi_); }, Context::Wait::kInterruptible);

    url_ = req.url;
    set(CURLOPT_URL, url_.c_str());
    if (share_ != nullptr) set(CURLOPT_SHARE, share_);
    set(CURLOPT_ERRORBUFFER, errorBuffer_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    // Large reads: a long answer takes fewer system calls and wake-ups.
    set(CURLOPT_BUFFERSIZE, 256L * 1024);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    set(CURLOPT_WRITEDATA, this);

    // An empty proxy makes the library ignore its own reading of the
    // variables, so that proxy.h alone decides.
    proxy_ = proxyForUrl(url_, processEnv);
    set(CURLOPT_PROXY, proxy_.c_str());
    caFile_ = processEnv("SSL_CERT_FILE");
    caDir_ = processEnv("SSL_CERT_DIR");
    if (!caFile_.empty()) set(CURLOPT_CAINFO, caFile_.c_str());
    if (!caDir_.empty()) set(CURLOPT_CAPATH, caDir_.c_str());

    setMethod(req);
    setHeaders(req);

    CURLMcode mc = curl_.multi_add_handle(multi_, easy_);
    if (mc != CURLM_OK) return fail(Error::plain(curl_.multi_strerror(mc)));
    return {};
  }

  // Until the headers of an answer other than 1xx are in.
  Status awaitHeaders() {
    while (!headersDone_) {
      if (done_) return fail(transferError());
      Status pumped = pump();
      if (!pumped) return pumped;
    }
    return {};
  }

  int status() const { return status_; }
  Headers takeHeaders() { return std::move(headers_); }

  Result<size_t> read(char* buf, size_t n) {
    if (n == 0) return 0;
    while (buffered() == 0) {
      if (done_) {
        if (result_ != CURLE_OK) return fail(transferError());
        return 0;
      }
      if (paused_) {
        paused_ = false;
        // May hand over the held chunk at once, through onBody.
        curl_.easy_pause(easy_, CURLPAUSE_CONT);
        continue;
      }
      Status pumped = pump();
      if (!pumped) return fail(pumped.error());
    }
    size_t count = std::min(n, buffered());
    std::copy_n(buffer_.data() + readPos_, count, buf);
    readPos_ += count;
    if (readPos_ == buffer_.size()) {
      buffer_.clear();
      readPos_ = 0;
    }
    return count;
  }

 private:
  template <class T>
  void set(CURLoption option, T value) {
    // Options the library does not know are only refinements.
    (void)curl_.easy_setopt(easy_, option, value);
  }

  void setMethod(const HttpRequest& req) {
    method_ = req.method.empty() ? "GET" : req.method;
    bool sendsLength = method_ == "POST" || method_ == "PUT" || method_ == "PATCH";
    const char* plain = "GET";
    if (req.body || sendsLength) {
      body_ = req.body.value_or("");
      set(CURLOPT_POSTFIELDS, body_.data());
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
      plain = "POST";
    } else if (method_ == "HEAD") {
      set(CURLOPT_NOBODY, 1L);
      plain = "HEAD";
    } else {
      set(CURLOPT_HTTPGET, 1L);
    }
    if (method_ != plain) set(CURLOPT_CUSTOMREQUEST, method_.c_str());
  }

  void setHeaders(const HttpRequest& req) {
    bool hasContentType = false;
    bool hasAccept = false;
    for (const auto& [name, value] : req.headers) {
      std::string lower = asciiLower(name);
      hasContentType = hasContentType || lower == "content-type";
      hasAccept = hasAccept || lower == "accept";
      // "Name;" is how the library is told to send a header with no value.
      append(value.empty() ? name + ";" : name + ": " + value);
    }
    // Headers the library would add by itself: "Name:" removes them.
    if (!hasContentType) append("Content-Type:");
    if (!hasAccept) append("Accept:");
    append("Expect:");
    set(CURLOPT_HTTPHEADER, headerList_);
  }

  void append(const std::string& line) {
    curl_slist* list = curl_.slist_append(headerList_, line.c_str());
    if (list != nullptr) headerList_ = list;
  }

  size_t buffered() const { return buffer_.size() - readPos_; }

  Status pump() {
    if (ctx_.canceled()) return fail(Error::canceled());
    int running = 0;
    CURLMcode mc = curl_.multi_perform(multi_, &running);
    if (mc != CURLM_OK) return fail(Error::plain(curl_.multi_strerror(mc)));
    int left = 0;
    while (CURLMsg* msg = curl_.multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
        done_ = true;
        result_ = msg->data.result;
      }
    }
    if (done_ || (headersDone_ && buffered() > 0)) return {};
    if (ctx_.canceled()) return fail(Error::canceled());
    mc = curl_.multi_poll(multi_, nullptr, 0, kPollMillis, nullptr);
    if (mc != CURLM_OK) return fail(Error::plain(curl_.multi_strerror(mc)));
    return {};
  }

  Error transferError() const {
    if (ctx_.canceled()) return Error::canceled();
    if (result_ == CURLE_OK) return Error::plain("unexpected end of the answer");
    std::string text = errorBuffer_[0] != '\0' ? errorBuffer_ : curl_.easy_strerror(result_);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
      text.pop_back();
    return Error::plain(lowerFirst(text));
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.remove_suffix(1);
    // Trailers after the body are not headers of the answer.
    if (t->headersDone_) return length;
    if (startsWith(line, "HTTP/")) {
      t->headers_.clear();
      t->status_ = 0;
      size_t space = line.find(' ');
      for (size_t i = space == std::string_view::npos ? line.size() : space + 1;
           i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        t->status_ = t->status_ * 10 + (line[i] - '0');
      }
    } else if (line.empty()) {
      // An interim 1xx answer is followed by the real one.
      if (t->status_ >= 200) t->headersDone_ = true;
    } else {
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        t->headers_.emplace_back(std::string(trimAsciiSpace(line.substr(0, colon))),
                                 std::string(trimAsciiSpace(line.substr(colon + 1))));
      }
    }
    return length;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    if (t->buffered() >= kBufferLimit) {
      t->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (t->readPos_ > 0) {
      t->buffer_.erase(0, t->readPos_);
      t->readPos_ = 0;
    }
    t->buffer_.append(data, size * count);
    return size * count;
  }

  const CurlLibrary& curl_;
  Context& ctx_;
  CURLSH* share_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  std::optional<CancelCallback> wake_;
  std::string url_, proxy_, caFile_, caDir_, method_, body_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};

  int status_ = 0;
  Headers headers_;
  bool headersDone_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::string buffer_;
  size_t readPos_ = 0;
  bool paused_ = false;
};

class CurlBody : public HttpBody {
 public:
  explicit CurlBody(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

  Result<size_t> read(char* buf, size_t n) override {
    if (!transfer_) return 0;
    return transfer_->read(buf, n);
  }

  Status close() override {
    transfer_.reset();
    return {};
  }

 private:
  std::unique_ptr<Transfer> transfer_;
};

class CurlTransport : public HttpTransport {
 public:
  Result<HttpResponse> roundTrip(Context& ctx, const HttpRequest& req) override {
    if (ctx.canceled()) return fail(Error::canceled());
    auto curl = curlLibrary();
    if (!curl) return fail(curl.error());
    std::call_once(poolMade_, [&] { pool_ = std::make_unique<ConnectionPool>(**curl); });

    return followRedirects(req, [&](const HttpRequest& current) -> Result<HttpResponse> {
      auto transfer = std::make_unique<Transfer>(**curl, ctx, pool_->share());
      Status started = transfer->start(current);
      if (!started) return fail(started.error());
      Status headers = transfer->awaitHeaders();
      if (!headers) return fail(headers.error());
      HttpResponse response;
      response.status = transfer->status();
      response.headers = transfer->takeHeaders();
      response.body = std::make_unique<CurlBody>(std::move(transfer));
      return response;
    });
  }

 private:
  std::once_flag poolMade_;
  std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace

std::shared_ptr<HttpTransport> defaultTransport() {
  static const std::shared_ptr<HttpTransport> transport = std::make_shared<CurlTransport>();
  return transport;
}

}  // namespace quarn::sys
