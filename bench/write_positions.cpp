// Writes the benchmark's positions (bench/positions.txt) to standard output:
// positions from games of the engine against itself, with a fixed seed. Both
// sides play the engine's Move, except that a side first blocks the other
// colour's four (the empty cell of a five-cell window holding four of its
// stones) or else a cell of its open three, as any opponent would. Left to
// Move alone the games end in a five within some fifty stones; the blocks
// make some of them run past two hundred. The first stone is a seeded random
// cell near the centre, and the blocks pick among their cells at random, so
// the games differ. A position is taken when a game reaches a wanted number
// of stones with no five on the board.
//
//   build-*/bench/quorna_bench_positions > bench/positions.txt
#include <cstring>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "act.h"
#include "engine_output.h"
#include "main.h"
#include "utils.h"

namespace {

constexpr int StoneCounts[] = {10, 30, 60, 100, 150, 200};
constexpr int PositionsPerCount = 3;
constexpr int Five = 5;
constexpr unsigned Seed = 2026;

constexpr int Steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
constexpr int CentreFrom = 5;    // the first stone lies in [5, 14] on both axes
constexpr int CentreCells = 10;

bool HasFive(const Pieces board[][BoardSize]) {
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y) {
      if (board[x][y] == Empty) continue;
      for (const auto& step : Steps) {
        int run = 1;
        while (run < Five && IsOnBoard(x + run * step[0], y + run * step[1]) &&
               board[x + run * step[0]][y + run * step[1]] == board[x][y])
          ++run;
        if (run == Five) return true;
      }
    }
  return false;
}

// The empty cells of every window of `length` cells holding `stones` stones of
// colour and otherwise only empty cells; with open ends, the two end cells
// must be empty and the stones lie between them.
std::vector<int> GapsOf(const Pieces board[][BoardSize], Pieces colour, int length, int stones,
                        bool openEnds) {
  std::vector<int> gaps;
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      for (const auto& step : Steps) {
        if (!IsOnBoard(x + (length - 1) * step[0], y + (length - 1) * step[1])) continue;
        int own = 0;
        bool fits = true;
        std::vector<int> empty;
        for (int k = 0; k < length && fits; ++k) {
          const Pieces cell = board[x + k * step[0]][y + k * step[1]];
          const bool end = k == 0 || k == length - 1;
          if (cell == Empty)
            empty.push_back((x + k * step[0]) * BoardSize + y + k * step[1]);
          else if (cell == colour && !(openEnds && end))
            ++own;
          else
            fits = false;
        }
        if (fits && own == stones) gaps.insert(gaps.end(), empty.begin(), empty.end());
      }
  return gaps;
}

// The cell that the side to move must block, if any: a four of the other
// colour first, else its open three.
bool BlockingCell(const Pieces board[][BoardSize], std::mt19937& random, int& x, int& y) {
  const Pieces other = Opponent(SideToMove);
  std::vector<int> gaps = GapsOf(board, other, Five, Five - 1, false);
  if (gaps.empty()) gaps = GapsOf(board, other, Five + 1, Five - 2, true);
  if (gaps.empty()) return false;
  const int cell = gaps[random() % gaps.size()];
  x = cell / BoardSize;
  y = cell % BoardSize;
  return true;
}

void Write(const Pieces board[][BoardSize], int stones, Pieces toMove, unsigned game) {
  std::cout << "position " << stones << ' ' << (toMove == Cross ? 'X' : 'O') << " game " << game
            << '\n';
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) std::cout << ".XO"[board[x][y]];
    std::cout << '\n';
  }
}

}  // namespace

int main() {
  std::cout << "# Positions from the engine's games for bench/bench_move.cpp, written by\n"
               "# bench/write_positions.cpp. Each: \"position <stones> <colour to move> game <n>\",\n"
               "# then 20 lines x = 0..19 of the cells [x][0..19]: . empty, X Cross, O Nought.\n";
  std::mt19937 random(Seed);
  int found[std::size(StoneCounts)] = {};
  for (unsigned game = 1; game < 1000; ++game) {
    bool done = true;
    for (int f : found) done = done && f == PositionsPerCount;
    if (done) break;
    Pieces board[BoardSize][BoardSize];
    std::memset(board, 0, sizeof board);
    SideToMove = Cross;
    for (int stones = 0; stones < BoardSize * BoardSize && !HasFive(board); ++stones) {
      for (std::size_t k = 0; k < std::size(StoneCounts); ++k)
        if (stones == StoneCounts[k] && found[k] < PositionsPerCount) {
          Write(board, stones, SideToMove, game);
          ++found[k];
        }
      int x, y;
      if (stones == 0) {
        PlaceStone(board, CentreFrom + random() % CentreCells, CentreFrom + random() % CentreCells);
      } else if (BlockingCell(board, random, x, y)) {
        PlaceStone(board, x, y);
      } else {
        QuietCout quiet;  // Move announces its cell
        Move(board);
      }
    }
  }
  return 0;
}
