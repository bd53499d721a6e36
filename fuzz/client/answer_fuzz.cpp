// Any answer body, through everything that reads one: the splitting into
// values, every record an answer is decoded into, the problem of a refused
// request and the log feed. How the bytes arrive must not change what is
// read, and a record read back from its own text must be the same record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../json/same_as_document.h"
#include "api/alerts.h"
#include "api/apps.h"
#include "api/billing.h"
#include "api/certs.h"
#include "api/deployments.h"
#include "api/info.h"
#include "api/logs.h"
#include "api/orgs.h"
#include "api/releases.h"
#include "api/secrets.h"
#include "api/servers.h"
#include "api/status.h"
#include "api/tokens.h"
#include "api/volumes.h"
#include "client/error.h"
#include "client/logstream.h"
#include "client/value_reader.h"
#include "json/codec.h"
#include "sys/context.h"

namespace {

using namespace quarn;

template <class... T>
struct Types {};

// Every record an answer is decoded into, and the records inside them.
using Answers =
    Types<api::Info, api::Caller, api::Org, api::OrgList, api::AlertChannels, api::AlertTestResult,
          api::AlertSendResult, api::Usage, api::AppUsage, api::BillingStatus, api::BillingSetup,
          api::BillingPortal, api::TokenList, api::Token, api::CreatedToken, api::AppList, api::App,
          api::AppStatus, api::Instance, api::Alert, api::AppMetrics, api::MemoryWindow,
          api::SecretList, api::Secret, api::SecretsChanged, api::Deployment, api::Event,
          api::ReleaseList, api::Release, api::CertList, api::Cert, api::VolumeList, api::Volume,
          api::ServerList, api::Server, api::LogLine>;

// Hands out the text in pieces of one size, then the end.
class PieceBody : public sys::HttpBody {
 public:
  PieceBody(std::string_view text, size_t piece) : text_(text), piece_(piece) {}

  Result<size_t> read(char* buf, size_t n) override {
    size_t k = std::min({n, piece_, text_.size() - at_});
    std::memcpy(buf, text_.data() + at_, k);
    at_ += k;
    return k;
  }
  Status close() override { return {}; }

 private:
  std::string_view text_;
  size_t piece_;
  size_t at_ = 0;
};

template <class T>
void checkRecord(std::string_view text, const Result<nlohmann::json>& doc) {
  T record;
  if (!fuzz::sameAsParsed(text, doc, record)) return;
  std::string encoded = json::encode(record);
  T back;
  if (!json::decode(encoded, back)) std::abort();
  if (!(back == record)) std::abort();
  if (json::encode(back) != encoded) std::abort();
}

template <class... T>
void checkRecords(std::string_view text, Types<T...>) {
  auto doc = json::parse(text);
  (checkRecord<T>(text, doc), ...);
}

// The values one reader splits the text into, then how it ended: empty at
// the end of the text, else the error.
struct Framing {
  std::vector<std::string> values;
  std::string outcome;
};

constexpr char kTooLarge[] = "value too large";

Framing frame(std::string_view text, size_t piece, size_t limit) {
  PieceBody body(text, piece);
  client::ValueReader reader(body, limit, kTooLarge);
  Framing out;
  for (;;) {
    auto value = reader.next();
    if (!value) {
      out.outcome = value.error().text();
      return out;
    }
    if (!*value) return out;
    if ((*value)->empty() || (*value)->size() > limit) std::abort();
    out.values.emplace_back(**value);
  }
}

bool isJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Read in pieces and under a limit, the text splits into the same values as
// read at once without one, cut short at the first value above the limit.
void checkFraming(std::string_view text, size_t piece, size_t limit) {
  Framing whole = frame(text, text.size() + 1, text.size() + 1);
  // The values are the text's own bytes, in order, with only white space
  // between them.
  size_t at = 0;
  for (const std::string& v : whole.values) {
    while (at < text.size() && isJsonSpace(text[at]))
      ++at;
    if (text.substr(at, v.size()) != v) std::abort();
    at += v.size();
  }

  Framing pieces = frame(text, piece, limit);
  size_t k = pieces.values.size();
  if (k > whole.values.size()) std::abort();
  if (!std::equal(pieces.values.begin(), pieces.values.end(), whole.values.begin())) std::abort();
  if (pieces.outcome == kTooLarge) {
    bool longerValue = k < whole.values.size() && whole.values[k].size() > limit;
    bool unfinished = k == whole.values.size() && !whole.outcome.empty();
    if (!longerValue && !unfinished) std::abort();
  } else if (k != whole.values.size() || pieces.outcome != whole.outcome) {
    std::abort();
  }
}

void checkProblem(std::string_view text, size_t piece, int status) {
  PieceBody whole(text, text.size() + 1);
  client::Error problem = client::readProblem(status, whole);
  PieceBody pieces(text, piece);
  if (!(client::readProblem(status, pieces) == problem)) std::abort();
  if (problem.status != status) std::abort();
  if (problem.text().find("(HTTP " + std::to_string(status) + ")") == std::string::npos)
    std::abort();
}

struct Feed {
  std::vector<api::LogLine> lines;
  std::string outcome;
};

Feed readFeed(std::string_view text, size_t piece) {
  sys::Context ctx;
  client::LogStream stream(std::make_unique<PieceBody>(text, piece), ctx);
  Feed out;
  api::LogLine line;
  for (;;) {
    auto got = stream.next(line);
    if (!got) {
      out.outcome = got.error().text();
      break;
    }
    if (!*got) break;
    out.lines.push_back(line);
  }
  // Nothing is read after the end.
  auto after = stream.next(line);
  if (out.outcome.empty() && (!after || *after)) std::abort();
  return out;
}

void checkFeed(std::string_view text, size_t piece) {
  Feed whole = readFeed(text, text.size() + 1);
  Feed pieces = readFeed(text, piece);
  if (pieces.lines != whole.lines || pieces.outcome != whole.outcome) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkRecords(text, Answers{});

  // The last byte chooses how the bytes arrive, the limit and whether the
  // bytes are split into values or read as a log feed (each reader costs a
  // buffer of its own), so that seeds stay plain answers.
  uint8_t knob = size > 0 ? data[size - 1] : 0;
  size_t piece = 1 + knob % 13;
  size_t limit = knob & 2 ? size + 1 : 1 + knob % 97;
  if (knob & 1) {
    checkFraming(text, piece, limit);
  } else {
    checkFeed(text, piece);
  }

  constexpr int kStatuses[] = {400, 404, 422, 500, 599};
  checkProblem(text, piece, kStatuses[size % std::size(kStatuses)]);
  return 0;
}
