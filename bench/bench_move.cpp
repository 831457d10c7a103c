// Move by the counters' route against Move by the fast route, and the two
// routes of Evaluate, on positions from play (positions.txt), in one run. The
// summary after Google Benchmark's own table gives, per stone count, both
// times, their ratio and how each grows from 10 stones.
//
//   cmake -S . -B build-speed -DQUORNA_BENCH=ON && cmake --build build-speed -j2 &&
//   build-speed/bench/quorna_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "act.h"
#include "bench_positions.h"
#include "engine_output.h"
#include "main.h"
#include "search.h"

// Every allocation of the process is counted, so that the benchmark shows
// what a move allocates.
namespace {
long long heapAllocations = 0;
}

void* operator new(std::size_t size) {
  ++heapAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int StoneCounts[] = {10, 30, 60, 100, 150, 200};

// The cell where `after` differs from the position, -1 if none.
int PlayedCell(const Position& p, const Pieces after[][BoardSize]) {
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (after[x][y] != p.board[x][y]) return x * BoardSize + y;
  return -1;
}

// The cell that each position got from the plain route, by stone count; the
// fast route is held to it.
std::map<int, std::vector<int>> plainCells;

template <void (*Play)(Pieces[][BoardSize])>
void BenchMove(benchmark::State& state, int stones, bool plain) {
  const std::vector<Position>& set = positions[stones];
  std::vector<int>& cells = plainCells[stones];
  cells.resize(set.size(), -1);
  Pieces board[BoardSize][BoardSize];
  QuietCout quiet;
  std::size_t next = 0;
  const long long allocationsBefore = heapAllocations;
  for (auto _ : state) {
    const std::size_t i = next++ % set.size();
    std::memcpy(board, set[i].board, sizeof board);
    SideToMove = set[i].toMove;
    Play(board);
    // Next to a plain move, reading the cell back costs nothing measurable.
    if (plain) cells[i] = PlayedCell(set[i], board);
    benchmark::DoNotOptimize(board);
  }
  state.counters["heap_allocs_per_move"] = benchmark::Counter(
      static_cast<double>(heapAllocations - allocationsBefore), benchmark::Counter::kAvgIterations);
  if (plain) return;
  // Outside the timing: every position's cell against the plain route's.
  for (std::size_t i = 0; i < set.size(); ++i) {
    std::memcpy(board, set[i].board, sizeof board);
    SideToMove = set[i].toMove;
    Play(board);
    if (cells[i] != -1 && cells[i] != PlayedCell(set[i], board))
      state.SkipWithError("the fast route chose another cell than the plain route");
  }
}

template <int (*Score)(const Pieces[][BoardSize], Pieces)>
void BenchEvaluate(benchmark::State& state, int stones) {
  const std::vector<Position>& set = positions[stones];
  std::size_t next = 0;
  for (auto _ : state) {
    const Position& p = set[next++ % set.size()];
    benchmark::DoNotOptimize(Score(p.board, p.toMove));
  }
}

// Google Benchmark's console table, then the comparison table.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        seconds_[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    Table("Move: plain = the counters' route (alphabetaByCounters), fast = Move", "Move/plain/",
          "Move/fast/", 1e3, "plain ms", 1e6, "fast us");
    Table("Evaluate: plain = EvaluateByCounters, fast = Evaluate", "Evaluate/plain/",
          "Evaluate/fast/", 1e6, "plain us", 1e6, "fast us");
  }

 private:
  void Table(const char* title, const std::string& plainName, const std::string& fastName,
             double plainScale, const char* plainUnit, double fastScale, const char* fastUnit) {
    std::ostream& out = GetOutputStream();
    char line[160];
    out << "\n" << title << "; growth is the time over the time at 10 stones\n";
    std::snprintf(line, sizeof line, "%7s %12s %12s %10s %14s %14s\n", "stones", plainUnit,
                  fastUnit, "ratio", "plain growth", "fast growth");
    out << line;
    double plainAtTen = 0, fastAtTen = 0;
    for (int stones : StoneCounts) {
      const auto plain = seconds_.find(plainName + std::to_string(stones));
      const auto fast = seconds_.find(fastName + std::to_string(stones));
      if (plain == seconds_.end() || fast == seconds_.end()) continue;
      if (plainAtTen == 0) {
        plainAtTen = plain->second;
        fastAtTen = fast->second;
      }
      std::snprintf(line, sizeof line, "%7d %12.3f %12.3f %10.0f %14.2f %14.2f\n", stones,
                    plain->second * plainScale, fast->second * fastScale,
                    plain->second / fast->second, plain->second / plainAtTen,
                    fast->second / fastAtTen);
      out << line;
    }
  }

  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  LoadPositions(QUORNA_BENCH_POSITIONS);
  for (int stones : StoneCounts) {
    if (positions[stones].empty()) continue;
    const int count = static_cast<int>(positions[stones].size());
    const std::string n = std::to_string(stones);
    // One pass over the positions: the plain route takes about a second a move.
    benchmark::RegisterBenchmark(("Move/plain/" + n).c_str(),
                                 [stones](benchmark::State& s) {
                                   BenchMove<MoveByCounters>(s, stones, true);
                                 })
        ->Iterations(count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Move/fast/" + n).c_str(),
                                 [stones](benchmark::State& s) {
                                   BenchMove<Move>(s, stones, false);
                                 })
        ->Unit(benchmark::kMicrosecond);
  }
  for (int stones : StoneCounts) {
    if (positions[stones].empty()) continue;
    const std::string n = std::to_string(stones);
    benchmark::RegisterBenchmark(("Evaluate/plain/" + n).c_str(),
                                 [stones](benchmark::State& s) {
                                   BenchEvaluate<EvaluateByCounters>(s, stones);
                                 })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Evaluate/fast/" + n).c_str(),
                                 [stones](benchmark::State& s) {
                                   BenchEvaluate<Evaluate>(s, stones);
                                 })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
