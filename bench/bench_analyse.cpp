// quorna-analyse's time per position: one input line turned into its JSON
// answer (reading the moves, the counts, the score, every cell's value and
// the best cell, and writing the object), the same answer with --explain
// (each cell's counts as well), and the analysis alone, on the positions from
// play (positions.txt) at 10, 100 and 200 stones. The --explain answer is to
// stay under 1 ms a position at 100 stones.
//
//   cmake -S . -B build-speed -DQUORNA_BENCH=ON && cmake --build build-speed -j2 &&
//   build-speed/bench/quorna_bench_analyse
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "positions_file.h"

namespace {

constexpr int StoneCounts[] = {10, 100, 200};

// The positions' lines of moves by stone count: each colour's stones
// interleaved, Cross first, which gives back the position and its colour to move.
std::map<int, std::vector<std::string>> lines;

void LoadLines(const char* path) {
  for (const Position& p : ReadPositions(path)) lines[p.stones].push_back(LineOfMoves(p.board));
}

void BenchLine(benchmark::State& state, int stones, const AnalyseOptions& options) {
  const std::vector<std::string>& set = lines[stones];
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(AnalyseLine(set[next++ % set.size()], options));
}

void BenchAnalyse(benchmark::State& state, int stones) {
  std::vector<LinePosition> positions(lines[stones].size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    std::string error;
    if (!ParsePosition(lines[stones][i], positions[i], error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Analyse(positions[next++ % positions.size()]));
}

}  // namespace

int main(int argc, char** argv) {
  LoadLines(QUORNA_BENCH_POSITIONS);
  for (int stones : StoneCounts) {
    if (lines[stones].empty()) continue;
    const std::string n = std::to_string(stones);
    benchmark::RegisterBenchmark(("AnalyseLine/" + n).c_str(),
                                 [stones](benchmark::State& s) { BenchLine(s, stones, {}); })
        ->Unit(benchmark::kMicrosecond);
    AnalyseOptions explain;
    explain.explain = true;
    benchmark::RegisterBenchmark(("AnalyseLineExplain/" + n).c_str(),
                                 [stones, explain](benchmark::State& s) { BenchLine(s, stones, explain); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Analyse/" + n).c_str(),
                                 [stones](benchmark::State& s) { BenchAnalyse(s, stones); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
