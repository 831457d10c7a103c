// quorna-analyse's time per position: one input line turned into its JSON
// answer (reading the moves, the counts, the score, every cell's value and
// the best cell, and writing the object), the same answer with --explain
// (each cell's counts as well), and the analysis alone, on the positions from
// play (positions.txt) at 10, 100 and 200 stones. The --explain answer is to
// stay under 1 ms a position at 100 stones.
//
// And a whole game reviewed (--review): ReviewLine/100 is the answer to the
// line of review_game.txt, a hundred moves of the engine against itself in
// which each side blocks the other's four but never completes its own five,
// so that fours and forced wins abound; ReviewSearches/100 is the part of it
// spent in forced-win searches (both colours on every position). The answer
// is to stay under 50 ms.
//
//   cmake -S . -B build-speed -DQUORNA_BENCH=ON && cmake --build build-speed -j2 &&
//   build-speed/bench/quorna_bench_analyse
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include <fstream>

#include "analysis.h"
#include "forced_win.h"
#include "positions_file.h"
#include "review.h"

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

std::string ReviewGameLine() {
  std::ifstream in(QUORNA_REVIEW_GAME);
  std::string line;
  std::getline(in, line);
  return line;
}

void BenchReviewLine(benchmark::State& state) {
  const std::string line = ReviewGameLine();
  for (auto _ : state) benchmark::DoNotOptimize(ReviewLine(line));
}

void BenchReviewSearches(benchmark::State& state) {
  std::vector<BoardCell> moves;
  std::string error;
  if (!ParseMoves(ReviewGameLine(), moves, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    Pieces board[BoardSize][BoardSize] = {};
    Pieces mover = Cross;
    for (const BoardCell& move : moves) {
      benchmark::DoNotOptimize(FindForcedWin(board, Cross));
      benchmark::DoNotOptimize(FindForcedWin(board, Nought));
      board[move.x][move.y] = mover;
      mover = mover == Cross ? Nought : Cross;
    }
  }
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
  benchmark::RegisterBenchmark("ReviewLine/100", BenchReviewLine)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ReviewSearches/100", BenchReviewSearches)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
