// Reading, checking and writing quarn.toml: a typical file and files whose
// [env] grows, to show that the cost grows with the size of the file.
#include <benchmark/benchmark.h>

#include <string>

#include "appconfig/decode.h"
#include "appconfig/marshal.h"
#include "appconfig/validate.h"

namespace {

using namespace quarn::appconfig;

const char kTypical[] = R"(app = "web"
org = "acme"

[build]
dockerfile = "Dockerfile"

[env]
LOG_LEVEL = "info"
DATABASE_URL = "postgres://db.internal:5432/web"

[http]
port = 8080
force_https = true
domains = ["www.example.com"]

[http.check]
path = "/health"
interval = "15s"

[scale]
count = 2
memory = "512mb"

[deploy]
strategy = "start-first"
)";

// The typical file with `entries` more variables in its [env].
std::string withEnv(int64_t entries) {
  std::string vars;
  for (int64_t i = 0; i < entries; ++i) {
    vars += "VAR_" + std::to_string(i) + " = \"value number " + std::to_string(i) + "\"\n";
  }
  std::string text = kTypical;
  text.insert(text.find("[env]\n") + 6, vars);
  return text;
}

// Many keys that match nothing, each on its own line: the report path.
std::string withUnknownKeys(int64_t entries) {
  std::string text = "app = \"web\"\n[scale]\n";
  for (int64_t i = 0; i < entries; ++i)
    text += "cout_" + std::to_string(i) + " = 1\n";
  return text;
}

void decodeAndValidate(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto cfg = Decode(text);
    if (!cfg) {
      state.SkipWithError(cfg.error().text().c_str());
      break;
    }
    auto st = Validate(*cfg);
    benchmark::DoNotOptimize(st);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DecodeValidateTypical(benchmark::State& state) {
  decodeAndValidate(state, kTypical);
}
BENCHMARK(BM_DecodeValidateTypical);

void BM_DecodeValidateEnv(benchmark::State& state) {
  decodeAndValidate(state, withEnv(state.range(0)));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeValidateEnv)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();

void BM_DecodeUnknownKeys(benchmark::State& state) {
  const std::string text = withUnknownKeys(state.range(0));
  for (auto _ : state) {
    auto cfg = Decode(text);
    benchmark::DoNotOptimize(cfg);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DecodeUnknownKeys)->Arg(1000)->Arg(10000)->Complexity();

// The reader's worst case for dotted keys: many tables made by dotted keys,
// then many keys into the newest one. The dotted-key limit bounds it.
void BM_DecodeDottedTables(benchmark::State& state) {
  std::string text;
  const int64_t n = state.range(0);
  for (int64_t i = 0; i < n; ++i)
    text += "t" + std::to_string(i) + ".x = 1\n";
  for (int64_t i = 0; i < n; ++i)
    text += "t" + std::to_string(n - 1) + ".y" + std::to_string(i) + " = 1\n";
  for (auto _ : state) {
    auto cfg = Decode(text);
    benchmark::DoNotOptimize(cfg);
  }
}
BENCHMARK(BM_DecodeDottedTables)->Arg(1000)->Arg(5000);

void marshal(benchmark::State& state, const std::string& text) {
  auto cfg = Decode(text);
  if (!cfg) {
    state.SkipWithError(cfg.error().text().c_str());
    return;
  }
  for (auto _ : state) {
    std::string out = Marshal(*cfg);
    benchmark::DoNotOptimize(out);
  }
}

void BM_MarshalTypical(benchmark::State& state) {
  marshal(state, kTypical);
}
BENCHMARK(BM_MarshalTypical);

void BM_MarshalEnv(benchmark::State& state) {
  marshal(state, withEnv(state.range(0)));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MarshalEnv)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
