// The proxy of any request under any environment: the choice depends on
// the host but not its letter case, and NO_PROXY is a list of which any
// entry that matches sends the request direct.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "lines.h"
#include "sys/origin.h"
#include "sys/proxy.h"

namespace {

using namespace quarn;

using Env = std::map<std::string, std::string, std::less<>>;

std::string proxyFor(std::string_view url, const Env& env) {
  return sys::proxyForUrl(url, [&](std::string_view name) {
    auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  });
}

}  // namespace

// Lines: the URL, NO_PROXY, no_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY,
// http_proxy, REQUEST_METHOD and one more NO_PROXY entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto f = fuzz::lines(text, 9);
  std::string_view url = f[0];
  Env env{{"NO_PROXY", std::string(f[1])},      {"no_proxy", std::string(f[2])},
          {"HTTPS_PROXY", std::string(f[3])},   {"https_proxy", std::string(f[4])},
          {"HTTP_PROXY", std::string(f[5])},    {"http_proxy", std::string(f[6])},
          {"REQUEST_METHOD", std::string(f[7])}};
  std::string proxy = proxyFor(url, env);
  if (proxyFor(url, env) != proxy) std::abort();
  if (!proxy.empty() && proxy.find("://") == std::string::npos) std::abort();

  // The host's letter case, and that of the list, change nothing.
  if (proxyFor(fuzz::asciiUpper(url), env) != proxy) std::abort();
  Env upperList = env;
  upperList["NO_PROXY"] = fuzz::asciiUpper(env["NO_PROXY"]);
  upperList["no_proxy"] = fuzz::asciiUpper(env["no_proxy"]);
  if (proxyFor(url, upperList) != proxy) std::abort();

  auto origin = sys::originOf(url);
  if (!proxy.empty() && (!origin || origin->host == "localhost")) std::abort();

  // One more entry sends the request direct exactly when that entry alone
  // would.
  std::string list = env["NO_PROXY"].empty() ? env["no_proxy"] : env["NO_PROXY"];
  Env alone = env;
  alone["NO_PROXY"] = std::string(f[8]);
  alone["no_proxy"] = "";
  Env both = env;
  both["NO_PROXY"] = list + "," + std::string(f[8]);
  std::string viaAlone = proxyFor(url, alone);
  std::string viaBoth = proxyFor(url, both);
  bool direct = proxy.empty() || viaAlone.empty();
  if (viaBoth.empty() != direct) std::abort();
  if (!viaBoth.empty() && viaBoth != proxy) std::abort();
  // "*" sends everything direct.
  both["NO_PROXY"] = list + ", * ";
  if (!proxyFor(url, both).empty()) std::abort();
  return 0;
}
