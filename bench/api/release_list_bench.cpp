// Reading a release list with full configs, as answers are read and through
// a document of the whole text, and printing it the way --json does
// (compact encoding, then indentation). bench/api/run compares the two ways
// of reading; run by hand with
//   api_bench --benchmark_counters_tabular=true
// the time per release should stay flat across the sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "api/releases.h"
#include "json/indent.h"

namespace quarn::api {
namespace {

// The version number alone decides the id, image tag, status and time, so the same version gives
// an equal record on each call. The config does not vary, which keeps the work per release nearly
// the same at every list size.
Release sampleRelease(int64_t version) {
  using appconfig::Duration;
  using appconfig::Size;
  Release r;
  r.id = "rel_" + std::to_string(version);
  r.app = "web";
  r.version = version;
  r.image = "registry.example/acme/web:" + std::to_string(version);
  // Versions 7, 14, 21 and so on are active, so a long list holds many active releases.
  r.status = version % 7 == 0 ? "active" : "superseded";
  // Versions lie one minute apart: version 10 is 600 seconds after the base. The 125 ms below give
  // each time stamp a fraction to write and read.
  r.createdAt.unixSeconds = 1'797'349'260 + version * 60;
  r.createdAt.nanos = 125'000'000;
  r.createdBy = "ci <deploy>";

  appconfig::Config& c = r.config;
  c.app = "web";
  c.org = "acme";
  c.build = appconfig::Build{"Dockerfile", ".", {{"NODE_ENV", "production"}, {"REV", "abc123"}}};
  c.command = {"node", "server.js", "--port", "8080"};
  c.env = {{"LOG_LEVEL", "info"}, {"REGION", "eu"}, {"URL", "https://web.apps.example/?a=1&b=2"}};
  appconfig::HTTP http;
  http.port = 8080;
  http.forceHttps = true;
  http.domains = {"www.acme.io", "acme.io"};
  http.check = appconfig::Check{"/healthz", Duration{15 * Duration::kSecond},
                                Duration{5 * Duration::kSecond}, Duration{10 * Duration::kSecond}};
  c.http = http;
  c.mounts = {appconfig::Mount{"data", "/data", Size{Size::kGB}}};
  c.scale = appconfig::Scale{2, Size{256 * Size::kMB}};
  c.deploy = appconfig::Deploy{"stop-first", Duration{5 * Duration::kMinute}};
  c.stop = appconfig::Stop{"SIGTERM", Duration{10 * Duration::kSecond}};
  return r;
}

// Versions run from 1 to count, and a count of 0 gives an empty list. A negative count must not be
// passed, since the cast to size_t would ask for a huge reservation.
ReleaseList releaseList(int64_t count) {
  ReleaseList list;
  list.releases = std::vector<Release>{};
  list.releases.reserve(static_cast<size_t>(count));
  for (int64_t v = 1; v <= count; ++v)
    list.releases.push_back(sampleRelease(v));
  return list;
}

std::string releaseListText(int64_t count) {
  return json::encode(releaseList(count));
}

// Decoding as answers are decoded, or through a document of the whole text as
// before the one-pass reader, the reference of bench/api/run.
template <Status (*decode)(std::string_view, ReleaseList&)>
void decodeReleaseList(benchmark::State& state) {
  // Both are made before the timed loop, so building and encoding the list do not count towards
  // the decoding time.
  const ReleaseList want = releaseList(state.range(0));
  const std::string text = json::encode(want);
  {
    ReleaseList check;
    // One untimed decode proves that the reader gives back the list that was encoded. A fast but
    // wrong reader is reported as an error instead of getting a time.
    auto st = decode(text, check);
    if (!st || !(check == want)) {
      state.SkipWithError(st ? "decoded a different list" : st.error().text().c_str());
      return;
    }
  }
  for (auto _ : state) {
    // Each pass fills a new list, so allocating and freeing the releases is part of the measured
    // time.
    ReleaseList list;
    auto st = decode(text, list);
    if (!st) state.SkipWithError(st.error().text().c_str());
    benchmark::DoNotOptimize(list);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // The count is multiplied by the iterations, divided by the time and then inverted, which leaves
  // seconds per release. With 1,000 releases and 20 iterations in 0.1 s, the rate is 200,000 per
  // second and the counter shows 5 microseconds.
  state.counters["per_release"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DecodeReleaseList(benchmark::State& state) {
  decodeReleaseList<json::decode<ReleaseList>>(state);
}

void BM_ReleaseListViaDocument(benchmark::State& state) {
  decodeReleaseList<json::decodeDocument<ReleaseList>>(state);
}

void BM_PrintReleaseList(benchmark::State& state) {
  ReleaseList list;
  // Reading the list back from text happens once, outside the loop; only encoding and indenting
  // are timed.
  if (auto st = json::decode(releaseListText(state.range(0)), list); !st) {
    state.SkipWithError(st.error().text().c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = json::indent(json::encode(list));
    // Each pass prints the same list, so the size from the last pass, times the iterations, is the
    // total. It counts the indented text, not the compact one.
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["per_release"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The fit to a straight line uses the N that each run passes to SetComplexityN; the sizes lie a
// factor of ten apart.
BENCHMARK(BM_DecodeReleaseList)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReleaseListViaDocument)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PrintReleaseList)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace quarn::api
