// Session discovery and the Codex lookup by id, against the corpus in $HOME.
//
//   sessions_discovery_bench --run cap|all|lookup ID   one operation, for timing whole processes
//   sessions_discovery_bench --run walk|limit N         parts of it, to see where time goes
//   sessions_discovery_bench [benchmark flags]          in-process timings
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sessions/discovery.hpp"
#include "sessions/lookup.hpp"

namespace {

using namespace murmex::sessions;

size_t discoverAll(long limit, std::string_view match = "") {
  size_t count = 0;
  for (auto find : {findCodexLogs, findClaudeLogs, findPiLogs}) {
    auto logs = find(limit, match);
    if (logs) count += logs->size();
  }
  return count;
}

int runOnce(std::string_view what, const char* id) {
  if (what == "cap" || what == "all") {
    const size_t count = discoverAll(what == "cap" ? 500 : 0);
    return count > 0 ? 0 : 1;
  }
  if (what == "limit" && id != nullptr) {  // e.g. 1: the walk and the status queries alone
    return discoverAll(std::atol(id)) > 0 ? 0 : 1;
  }
  if (what == "walk") {  // the walk alone: a match text that no path contains
    return static_cast<int>(discoverAll(0, "\x01"));
  }
  if (what == "lookup" && id != nullptr) {
    auto path = findCodexLogBySessionID(id);
    if (path) std::puts(path->c_str());
    return 0;
  }
  std::fputs("usage: --run cap|all|lookup ID\n", stderr);
  return 2;
}

void BM_DiscoveryCap500(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(discoverAll(500));
}
BENCHMARK(BM_DiscoveryCap500)->Unit(benchmark::kMillisecond);

void BM_DiscoveryAll(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(discoverAll(0));
}
BENCHMARK(BM_DiscoveryAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LookupUnknownID(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(findCodexLogBySessionID("no-such-session-id"));
}
BENCHMARK(BM_LookupUnknownID)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--run") {
    return runOnce(argv[2], argc >= 4 ? argv[3] : nullptr);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
