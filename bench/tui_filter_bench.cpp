// Filter latency of the log picker's list, and the cost of opening the picker.
//
//   tui_filter_bench [google benchmark flags]     run the benchmarks
//   tui_filter_bench --write-lines N FILE          write the N filter values used, one a line
//                                                  (tui_filter.sh feeds them to fzf --filter)
//
// Keystroke/N: one typed character of the query, as the user meets it: the key reaches the
// list, the filter runs over N entries (path plus the first line of the file), its result is
// handed back and the list is drawn. Reported per keystroke, averaged over the query's prefixes.
// OpenPicker: building the picker on 500 discovered Codex logs (CORPUS_HOME), the first size
// message with its preview, and the first frame's bytes; discovery itself is not timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pickers/log_picker.hpp"
#include "sessions/discovery.hpp"
#include "tui/list.hpp"
#include "tui/renderer.hpp"

namespace {

using namespace murmex;

constexpr std::string_view kQuery = "webhook";

const char* const kWords[] = {"api", "server", "client", "murmel", "parser", "webhook", "relay",
                              "infra", "docs", "site", "cli", "tui", "auth", "billing", "search",
                              "index", "worker", "queue", "mobile", "app", "ml", "pipeline"};

std::string word(std::mt19937& rng) { return kWords[rng() % std::size(kWords)]; }

std::string hex(std::mt19937& rng, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) s += digits[rng() % 16];
  return s;
}

// Paths and first lines shaped like the agents' logs: Codex rollouts with their session_meta
// line, Claude Code project logs with a summary line; the line is cut at 140 bytes as
// discovery cuts it.
std::vector<std::string> filterValues(size_t n) {
  std::mt19937 rng(7);
  std::vector<std::string> out;
  out.reserve(n);
  char date[64];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(date, sizeof date, "2025/%02u/%02u", unsigned(rng() % 12 + 1), unsigned(rng() % 28 + 1));
    std::string id = hex(rng, 8) + "-" + hex(rng, 4) + "-" + hex(rng, 4) + "-" + hex(rng, 4) + "-" + hex(rng, 12);
    std::string project = word(rng) + "-" + word(rng);
    std::string path, first;
    if (i % 3 != 2) {
      path = "/home/dev/.codex/sessions/" + std::string(date) + "/rollout-2025-03-07T09-05-33-" + id + ".jsonl";
      first = R"({"timestamp":"2025-03-07T09:05:33.123Z","type":"session_meta","payload":{"id":")" + id +
              R"(","cwd":"/home/dev/src/)" + project + R"(","originator":"codex_cli_rs"}})";
    } else {
      path = "/home/dev/.claude/projects/-home-dev-src-" + project + "/" + id + ".jsonl";
      first = R"({"type":"summary","summary":")" + word(rng) + " " + word(rng) + " " + word(rng) +
              R"( fixes and tests","leafUuid":")" + id + "\"}";
    }
    if (first.size() > 140) first.resize(140);
    out.push_back(path + " " + first);
  }
  return out;
}

tui::List makeList(size_t n) {
  std::vector<tui::ListEntry> entries;
  entries.reserve(n);
  for (auto& v : filterValues(n)) entries.push_back({"/home/dev/src/project", "2025-03-07 09:05", std::move(v)});
  tui::List list(std::move(entries), tui::DelegateSettings{}, 44, 38);
  list.update(tui::Key{"/", false, true, false, {}});
  return list;
}

void Keystroke(benchmark::State& state) {
  const tui::List start = makeList(static_cast<size_t>(state.range(0)));
  size_t matches = 0;
  for (auto _ : state) {
    tui::List list = start;
    for (char c : kQuery) {
      tui::Cmd cmd = list.update(tui::Key{std::string(1, c), false, true, false, {}});
      if (cmd.run) list.update(cmd.run());
      benchmark::DoNotOptimize(list.View());
    }
    matches = list.visibleCount();
  }
  state.counters["keystrokes"] = static_cast<double>(kQuery.size());  // per iteration
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(Keystroke)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The filter run alone on the final query, the work fzf --filter does after reading its input.
void FilterOnly(benchmark::State& state) {
  tui::FuzzyIndex index(filterValues(static_cast<size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(index.rank(kQuery));
}
BENCHMARK(FilterOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenPicker(benchmark::State& state) {
  const char* home = std::getenv("CORPUS_HOME");
  if (!home) {
    state.SkipWithError("CORPUS_HOME is not set");
    return;
  }
  setenv("HOME", home, 1);
  auto logs = sessions::findCodexLogs(500, "");
  if (!logs || logs->empty()) {
    state.SkipWithError("no Codex logs under CORPUS_HOME");
    return;
  }
  for (auto _ : state) {
    pickers::pickerModel model(*logs, {});  // the Codex transcript preview
    auto [sized, cmd] = model.Update(tui::WindowSizeMsg{120, 40});
    tui::Renderer renderer;
    benchmark::DoNotOptimize(renderer.render(sized.View(), tui::Size{120, 40}));
  }
  state.counters["logs"] = static_cast<double>(logs->size());
}
BENCHMARK(OpenPicker)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-lines") == 0) {
    std::ofstream out(argv[3]);
    for (auto& v : filterValues(static_cast<size_t>(std::atol(argv[2])))) out << v << '\n';
    return out ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
