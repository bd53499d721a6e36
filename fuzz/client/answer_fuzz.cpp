// Any answer body, through everything that decodes one: every record an
// answer is decoded into, and the problem of a refused request. A record
// read back from its own text must be the same record, and how the bytes
// of a problem arrive must not change it. (The splitting of a body into
// values has its own target: each of its readers holds a buffer whose cost
// would leave few runs for the decoders.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
#include "json/codec.h"
#include "piece_body.h"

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

void checkProblem(std::string_view text, size_t piece, int status) {
  fuzz::PieceBody whole(text, text.size() + 1);
  client::Error problem = client::readProblem(status, whole);
  fuzz::PieceBody pieces(text, piece);
  if (!(client::readProblem(status, pieces) == problem)) std::abort();
  if (problem.status != status) std::abort();
  if (problem.text().find("(HTTP " + std::to_string(status) + ")") == std::string::npos)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkRecords(text, Answers{});
  // The last byte chooses how the bytes arrive, so that seeds stay plain
  // answers.
  size_t piece = 1 + (size > 0 ? data[size - 1] : 0) % 13;
  constexpr int kStatuses[] = {400, 404, 422, 500, 599};
  checkProblem(text, piece, kStatuses[size % std::size(kStatuses)]);
  return 0;
}
