#include "search.h"

#include <cstring>

#include "main.h"
#include "utils.h"

namespace {

constexpr int WeightB5 = 1000000;
constexpr int WeightA4 = 10000;
constexpr int WeightB4 = 350;
constexpr int WeightA3 = 350;
constexpr int WeightB3 = 100;
constexpr int WeightA2 = 100;
constexpr int WeightB2 = 20;

}  // namespace

int Evaluate(const Pieces board[][BoardSize], Pieces side) {
  std::memset(Helper, 0, sizeof Helper);
  const Pieces other = Opponent(side);
  // Interleaved strongest first: a stone claimed by a stronger shape of its
  // colour takes part in no weaker one.
  const int b5 = CountB5(board, side), b5o = CountB5(board, other);
  const int a4 = CountA4(board, side), a4o = CountA4(board, other);
  const int b4 = CountB4(board, side), b4o = CountB4(board, other);
  const int a3 = CountA3(board, side), a3o = CountA3(board, other);
  const int b3 = CountB3(board, side), b3o = CountB3(board, other);
  const int a2 = CountA2(board, side), a2o = CountA2(board, other);
  const int b2 = CountB2(board, side), b2o = CountB2(board, other);
  std::memset(Helper, 0, sizeof Helper);
  return WeightB5 * (b5 - b5o) + WeightA4 * (a4 - a4o) + WeightB4 * (b4 - b4o) +
         WeightA3 * (a3 - a3o) + WeightB3 * (b3 - b3o) + WeightA2 * (a2 - a2o) +
         WeightB2 * (b2 - b2o);
}

int alphabeta(Pieces board[][BoardSize], int alpha, int beta, int depth, int* x, int* y) {
  if (depth <= 0) return Evaluate(board, SideToMove);
  int childX = 0;
  int childY = 0;
  for (int i = 0; i < BoardSize; ++i) {
    for (int j = 0; j < BoardSize; ++j) {
      if (board[i][j] != Empty) continue;
      board[i][j] = SideToMove;
      SideToMove = Opponent(SideToMove);
      const int score = -alphabeta(board, -beta, -alpha, depth - 1, &childX, &childY);
      // Take the stone back before any return, so every path leaves the board as found.
      board[i][j] = Empty;
      SideToMove = Opponent(SideToMove);
      if (score >= beta) return beta;
      if (score > alpha) {
        alpha = score;
        *x = i;
        *y = j;
      }
    }
  }
  return alpha;
}

void print_A2_Pos(int, int, int) {}
