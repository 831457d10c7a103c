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
// The search by threats on every position of real games (review_game.txt,
// the Rapfi games of rapfi_games.txt, and positions.txt), both colours each:
// ThreatWinPerPosition times each search alone and gives the median, the
// 95th percentile, the share of searches that came back complete and the
// nodes as counters; ThreatSearches/100 is the whole hundred-move game of
// review_game.txt, both colours on every position.
//
// Under renju: RenjuFoulCells/N judges every empty cell of each position at
// N stones as a Black move (the facts' fouls), and StrongGameReviewsRenju
// reviews the strong games under renju, beside StrongGameReviews (freestyle)
// and StrongGameReviewsStandard.
//
// StrongGameReviews reviews the games of strong_games.txt whole;
// FifteenReviews those of them that fit in 15 by 15, on 20 by 20 and moved
// onto a board of 15, and times a judged move on either.
//
//   cmake -S . -B build-speed -DQUORNA_BENCH=ON && cmake --build build-speed -j2 &&
//   build-speed/bench/quorna_bench_analyse
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "facts.h"
#include "forced_win.h"
#include "positions_file.h"
#include "line_input.h"
#include "review.h"
#include "threat_win.h"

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

// The positions of lines[stones], read; false (the benchmark skipped with
// the reason) when one is no position.
bool PositionsOf(benchmark::State& state, int stones, std::vector<LinePosition>& positions) {
  positions.resize(lines[stones].size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    std::string error;
    if (!ParsePosition(lines[stones][i], positions[i], error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
  }
  return true;
}

void BenchAnalyse(benchmark::State& state, int stones) {
  std::vector<LinePosition> positions;
  if (!PositionsOf(state, stones, positions)) return;
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Analyse(positions[next++ % positions.size()]));
}

void BenchRenjuFoulCells(benchmark::State& state, int stones) {
  std::vector<LinePosition> positions;
  if (!PositionsOf(state, stones, positions)) return;
  std::size_t next = 0, fouls = 0, cells = 0;
  for (auto _ : state) {
    const SizedBoard& board = positions[next++ % positions.size()].board;
    fouls += FoulCells(board).size();
    cells += static_cast<std::size_t>(board.size * board.size - stones);
  }
  state.counters["cells"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
  state.counters["fouls_per_position"] = static_cast<double>(fouls) / static_cast<double>(next);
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

// Both colours' searches on every position of the review game.
template <class Search>
void BenchGameSearches(benchmark::State& state, Search search) {
  std::vector<BoardCell> moves;
  std::string error;
  if (!ParseMoves(ReviewGameLine(), moves, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    SizedBoard board;
    Pieces mover = Cross;
    for (const BoardCell& move : moves) {
      benchmark::DoNotOptimize(search(board, Cross));
      benchmark::DoNotOptimize(search(board, Nought));
      board[move.x][move.y] = mover;
      mover = mover == Cross ? Nought : Cross;
    }
  }
}

void BenchReviewSearches(benchmark::State& state) {
  BenchGameSearches(state, [](const SizedBoard& board, Pieces attacker) {
    return FindForcedWin(board, attacker);
  });
}

using Board = SizedBoard;

// Every position of the games (before each move, the side to move's and the
// other's search alike), and the positions of positions.txt.
std::vector<Board> RealPositions() {
  std::vector<std::string> games = {ReviewGameLine()};
  std::ifstream in(QUORNA_RAPFI_GAMES);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') games.push_back(line);
  std::vector<Board> boards;
  for (const std::string& game : games) {
    std::vector<BoardCell> moves;
    std::string error;
    if (!ParseMoves(game, moves, error)) continue;
    Board board;
    Pieces mover = Cross;
    for (const BoardCell& move : moves) {
      boards.push_back(board);
      board.cells[move.x][move.y] = mover;
      mover = mover == Cross ? Nought : Cross;
    }
  }
  for (const Position& p : ReadPositions(QUORNA_BENCH_POSITIONS)) {
    Board board;
    for (int x = 0; x < BoardSize; ++x)
      for (int y = 0; y < BoardSize; ++y) board[x][y] = p.board[x][y];
    boards.push_back(board);
  }
  return boards;
}

// This thread's processor time in milliseconds: on a shared machine a
// search's own time, which the wall clock is not.
double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BenchThreatWinPerPosition(benchmark::State& state) {
  const std::vector<Board> boards = RealPositions();
  std::vector<double> ms, cpu;
  long complete = 0, nodes = 0, mostNodes = 0;
  for (auto _ : state) {
    ms.clear();
    cpu.clear();
    complete = nodes = mostNodes = 0;
    for (const Board& board : boards)
      for (Pieces attacker : {Cross, Nought}) {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = ThreadMs();
        const ForcedWin win = FindThreatWin(board, attacker);
        cpu.push_back(ThreadMs() - startCpu);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                         .count());
        complete += win.complete;
        nodes += win.nodes;
        mostNodes = std::max(mostNodes, win.nodes);
      }
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  const double searches = static_cast<double>(ms.size());
  state.counters["searches"] = searches;
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
  state.counters["max_ms"] = ms.back();
  state.counters["median_cpu_ms"] = cpu[cpu.size() / 2];
  state.counters["p95_cpu_ms"] = cpu[cpu.size() * 95 / 100];
  state.counters["complete_share"] = complete / searches;
  state.counters["mean_nodes"] = nodes / searches;
  state.counters["most_nodes"] = static_cast<double>(mostNodes);
}

void BenchThreatSearches(benchmark::State& state) {
  BenchGameSearches(state, [](const SizedBoard& board, Pieces attacker) {
    return FindThreatWin(board, attacker);
  });
}

// The games of strong_games.txt.
std::vector<GameLine> StrongGames() {
  std::vector<GameLine> games;
  std::ifstream in(QUORNA_STRONG_GAMES);
  for (std::string line; std::getline(in, line);) {
    GameLine game;
    std::string error;
    if (!line.empty() && line[0] != '#' && ParseGameLine(line, game, error)) games.push_back(game);
  }
  return games;
}

void BenchStrongGameReviews(benchmark::State& state, GameRule rule) {
  const std::vector<GameLine> games = StrongGames();
  std::vector<double> cpu, longCpu;
  long plies = 0, complete = 0, decided = 0;
  for (auto _ : state) {
    cpu.clear();
    longCpu.clear();
    plies = complete = decided = 0;
    for (const GameLine& game : games) {
      const double start = ThreadMs();
      const GameReview review = ReviewGame(game.moves, game.opening.value_or(0), rule);
      const double spent = ThreadMs() - start;
      cpu.push_back(spent);
      const std::size_t played = game.moves.size() - game.opening.value_or(0);
      if (played >= 90) longCpu.push_back(spent);
      for (const PlyReview& ply : review.plies) {
        if (ply.opening || ply.afterEnd) continue;
        ++plies;
        complete += ply.complete;
        decided += ply.standing != Standing::Unknown;
      }
    }
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(longCpu.begin(), longCpu.end());
  state.counters["games"] = static_cast<double>(cpu.size());
  state.counters["median_cpu_ms"] = cpu[cpu.size() / 2];
  state.counters["max_cpu_ms"] = cpu.back();
  state.counters["long_games"] = static_cast<double>(longCpu.size());
  state.counters["long_median_cpu_ms"] = longCpu.empty() ? 0 : longCpu[longCpu.size() / 2];
  state.counters["complete_share"] = static_cast<double>(complete) / plies;
  state.counters["decided_share"] = static_cast<double>(decided) / plies;
}

// The strong games whose stones fit in 15 by 15, reviewed as played on 20 by
// 20 and moved onto a board of 15 (their stones' box in its middle): the CPU
// time a judged move, and the share of complete plies, on either board. The
// 15 by 15 review gives no engine's opinion, which is a small part of a
// review's time; its facts are the smaller board's (its edges nearer).
void BenchFifteenReviews(benchmark::State& state) {
  constexpr int Size = 15;
  // Each game as played and moved onto the board of 15.
  std::vector<std::pair<GameLine, std::vector<BoardCell>>> games;
  for (const GameLine& game : StrongGames()) {
    int lowX = BoardSize, lowY = BoardSize, highX = -1, highY = -1;
    for (const BoardCell& c : game.moves) {
      lowX = std::min(lowX, c.x), lowY = std::min(lowY, c.y);
      highX = std::max(highX, c.x), highY = std::max(highY, c.y);
    }
    if (highX - lowX >= Size || highY - lowY >= Size) continue;
    const int dx = (Size - 1 - (highX - lowX)) / 2 - lowX;
    const int dy = (Size - 1 - (highY - lowY)) / 2 - lowY;
    std::vector<BoardCell> moved;
    for (const BoardCell& c : game.moves) moved.push_back({c.x + dx, c.y + dy});
    games.push_back({game, moved});
  }
  double cpu[2] = {}, plies[2] = {}, complete[2] = {};
  for (auto _ : state) {
    for (const auto& [game, moved] : games) {
      const int opening = game.opening.value_or(0);
      for (int board = 0; board < 2; ++board) {
        const double start = ThreadMs();
        const GameReview review =
            board == 0 ? ReviewGame(game.moves, opening)
                       : ReviewGame(LinePosition{SizedBoard(Size), Cross}, false, moved, opening);
        cpu[board] += ThreadMs() - start;
        for (const PlyReview& ply : review.plies) {
          if (ply.opening) continue;
          ++plies[board];
          complete[board] += ply.complete;
        }
      }
    }
  }
  state.counters["games"] = static_cast<double>(games.size());
  state.counters["plies"] = plies[0];
  state.counters["ms_a_move_20"] = cpu[0] / plies[0];
  state.counters["ms_a_move_15"] = cpu[1] / plies[1];
  state.counters["complete_share_20"] = complete[0] / plies[0];
  state.counters["complete_share_15"] = complete[1] / plies[1];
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
    benchmark::RegisterBenchmark(("RenjuFoulCells/" + n).c_str(),
                                 [stones](benchmark::State& s) { BenchRenjuFoulCells(s, stones); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("ReviewLine/100", BenchReviewLine)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ReviewSearches/100", BenchReviewSearches)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ThreatWinPerPosition", BenchThreatWinPerPosition)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("ThreatSearches/100", BenchThreatSearches)
      ->Unit(benchmark::kMillisecond);
  for (const auto& [name, rule] : {std::pair<const char*, GameRule>{"StrongGameReviews", GameRule::Freestyle},
                                   {"StrongGameReviewsStandard", GameRule::Standard},
                                   {"StrongGameReviewsRenju", GameRule::Renju}})
    benchmark::RegisterBenchmark(name, [rule = rule](benchmark::State& s) { BenchStrongGameReviews(s, rule); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  benchmark::RegisterBenchmark("FifteenReviews", BenchFifteenReviews)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
