#include "search.h"

#include <cstring>

#include "main.h"
#include "shape_score.h"
#include "utils.h"

namespace {

constexpr int WeightB5 = 1000000;
constexpr int WeightA4 = 10000;
constexpr int WeightB4 = 350;
constexpr int WeightA3 = 350;
constexpr int WeightB3 = 100;
constexpr int WeightA2 = 100;
constexpr int WeightB2 = 20;

bool IsStoneColour(Pieces colour) { return colour == Cross || colour == Nought; }

// The score's weighting of two colours' counts, in the same terms and order
// as the counters' route.
int Weigh(const ShapeCounts& side, const ShapeCounts& other) {
  const int* s = side.of;
  const int* o = other.of;
  return WeightB5 * (s[ShapeB5] - o[ShapeB5]) + WeightA4 * (s[ShapeA4] - o[ShapeA4]) +
         WeightB4 * (s[ShapeB4] - o[ShapeB4]) + WeightA3 * (s[ShapeA3] - o[ShapeA3]) +
         WeightB3 * (s[ShapeB3] - o[ShapeB3]) + WeightA2 * (s[ShapeA2] - o[ShapeA2]) +
         WeightB2 * (s[ShapeB2] - o[ShapeB2]);
}

// The loop of every search level: each empty cell in scan order takes a trial
// stone of SideToMove, scored by childScore(i, j, stone, alpha) as this
// level's value; the first cell of the best score beating alpha is kept.
template <typename ChildScore>
int SearchEmptyCells(Pieces board[][BoardSize], int alpha, int beta, int* x, int* y,
                     ChildScore childScore) {
  for (int i = 0; i < BoardSize; ++i) {
    for (int j = 0; j < BoardSize; ++j) {
      if (board[i][j] != Empty) continue;
      const Pieces stone = SideToMove;
      board[i][j] = stone;
      SideToMove = Opponent(SideToMove);
      const int score = childScore(i, j, stone, alpha);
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

// The last ply of alphabeta. Every child is this position plus one stone, so
// the position is read once and each child is scored from the windows that
// its stone changes; the cells, scores, bounds and tie rule are those of the
// plain loop in alphabetaByCounters.
int AlphabetaLastPly(Pieces board[][BoardSize], int alpha, int beta, int* x, int* y) {
  ShapeScorer scorer;
  scorer.Load(board);
  bool scored = false;
  return SearchEmptyCells(board, alpha, beta, x, y, [&](int i, int j, Pieces stone, int) {
    // Every Evaluate clears the mask; scoring a child by the scorer must too.
    if (!scored) std::memset(Helper, 0, sizeof Helper);
    scored = true;
    // The child's value is Evaluate for the colour now to move, negated.
    const Pieces toMove = SideToMove;
    return -Weigh(scorer.CountsWithStone(i, j, stone, toMove),
                  scorer.CountsWithStone(i, j, stone, stone));
  });
}

}  // namespace

int Evaluate(const Pieces board[][BoardSize], Pieces side) {
  if (!IsStoneColour(side)) return EvaluateByCounters(board, side);
  ShapeScorer scorer;
  scorer.Load(board);
  std::memset(Helper, 0, sizeof Helper);
  return Weigh(scorer.Counts(side), scorer.Counts(Opponent(side)));
}

int EvaluateByCounters(const Pieces board[][BoardSize], Pieces side) {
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
  if (depth == 1 && IsStoneColour(SideToMove)) return AlphabetaLastPly(board, alpha, beta, x, y);
  int childX = 0;
  int childY = 0;
  return SearchEmptyCells(board, alpha, beta, x, y, [&](int, int, Pieces, int currentAlpha) {
    return -alphabeta(board, -beta, -currentAlpha, depth - 1, &childX, &childY);
  });
}

int alphabetaByCounters(Pieces board[][BoardSize], int alpha, int beta, int depth, int* x,
                        int* y) {
  if (depth <= 0) return EvaluateByCounters(board, SideToMove);
  int childX = 0;
  int childY = 0;
  return SearchEmptyCells(board, alpha, beta, x, y, [&](int, int, Pieces, int currentAlpha) {
    return -alphabetaByCounters(board, -beta, -currentAlpha, depth - 1, &childX, &childY);
  });
}

void print_A2_Pos(int, int, int) {}

// ---------------------------------------------------------------------------
// The board library: game-end tests and the two-stone point search.

namespace {

constexpr int RunToWin = 5;

// The three scanners differ only in their step.
bool ScanLine(const Pieces board[][BoardSize], int x, int y, int dx, int dy, int& counter,
              Pieces colour) {
  // The board check also covers a start cell off the board, which holds no stone.
  for (; IsOnBoard(x, y) && board[x][y] == colour; x += dx, y += dy) {
    if (++counter == RunToWin) {
      counter = 0;
      return true;
    }
  }
  return false;
}

}  // namespace

bool SearchDown(const Pieces board[][BoardSize], bool (*)[BoardSize], int x, int y, int& counter,
                Pieces colour) {
  return ScanLine(board, x, y, 1, 0, counter, colour);
}

bool SearchRight(const Pieces board[][BoardSize], bool (*)[BoardSize], int x, int y, int& counter,
                 Pieces colour) {
  return ScanLine(board, x, y, 0, 1, counter, colour);
}

bool SearchDownRight(const Pieces board[][BoardSize], bool (*)[BoardSize], int x, int y,
                     int& counter, Pieces colour) {
  return ScanLine(board, x, y, 1, 1, counter, colour);
}

int PieceNum(Pieces cell, Pieces colour) {
  if (cell == colour) return 1;
  if (cell != Empty) return -1;
  return 0;
}

bool check_win(const Pieces board[][BoardSize], Pieces colour) {
  // The count sees Helper as the last count left it; callers clear it if they care.
  if (CountA4(board, colour) != 0) return true;
  return IsWin(board, colour);
}

bool check_draw(const Pieces board[][BoardSize]) {
  for (int x = 0; x < BoardSize; ++x)
    for (int y = 0; y < BoardSize; ++y)
      if (board[x][y] != Empty) return false;
  return true;
}

namespace {

constexpr int PairWindow = 5;                         // cells looked at after the searched cell
constexpr int PairLast = BoardSize - 1 - PairWindow;  // last cell whose window fits on a rising index
constexpr int PairFirst = PairWindow;                 // first cell whose window fits on a falling index

struct PairStep {
  int dx;
  int dy;
  int PointSearch::*field;
};

// The point search's own steps; the shape matcher gives the same names other ones.
bool DecodePairStep(const std::string& name, PairStep& step) {
  if (name == "right") step = {0, 1, &PointSearch::right};
  else if (name == "down") step = {1, 0, &PointSearch::down};
  else if (name == "right_down") step = {1, 1, &PointSearch::right_down};
  else if (name == "left_down") step = {1, -1, &PointSearch::left_down};
  else return false;
  return true;
}

// Whether pattern i found here is a pair not yet counted from the back
// neighbour, which found `back` there. With the cell itself empty, the back
// neighbour saw patterns 1, 2 and 4 as 0, 1 and 3; for patterns 0 and 3 the
// back neighbour's window ends on a stone, which no pattern allows, so they
// are always new.
bool PairIsNew(std::size_t i, int back) {
  switch (i) {
    case 0:
    case 3: return true;
    case 1: return back != 0;
    case 2: return back != 1;
    case 4: return back != 3;
    default: return false;  // pattern 5 counts only where the line starts at the edge
  }
}

}  // namespace

void A2Search(const Pieces board[][BoardSize], int x, int y, Pieces colour, int& count,
              PointSearch records[][BoardSize]) {
  std::vector<std::vector<int>> patterns = {{0, 0, 1, 1, 0}, {0, 1, 1, 0, 0}, {1, 1, 0, 0, 0},
                                            {0, 1, 0, 1, 0}, {1, 0, 1, 0, 0}, {1, 0, 0, 1, 0}};
  if (y <= PairLast) A2SearchArray(board, x, y, colour, count, patterns, "right", records);
  if (x <= PairLast) A2SearchArray(board, x, y, colour, count, patterns, "down", records);
  if (x <= PairLast && y <= PairLast)
    A2SearchArray(board, x, y, colour, count, patterns, "right_down", records);
  if (x <= PairLast && y >= PairFirst)
    A2SearchArray(board, x, y, colour, count, patterns, "left_down", records);
}

void A2SearchArray(const Pieces board[][BoardSize], int x, int y, Pieces colour, int& count,
                   std::vector<std::vector<int>>& patterns, std::string direction,
                   PointSearch records[][BoardSize]) {
  PairStep step;
  if (!DecodePairStep(direction, step)) return;
  // A2Search keeps every window on the board; a direct caller's window that
  // leaves it matches nothing instead of reading past the arrays.
  if (!IsOnBoard(x, y) || !IsOnBoard(x + PairWindow * step.dx, y + PairWindow * step.dy)) return;
  std::vector<int> window;
  window.reserve(PairWindow);
  for (int k = 1; k <= PairWindow; ++k)
    window.push_back(PieceNum(board[x + k * step.dx][y + k * step.dy], colour));
  const int backX = x - step.dx;
  const int backY = y - step.dy;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (patterns[i] != window) continue;
    records[x][y].*step.field = static_cast<int>(i);
    if (!IsOnBoard(backX, backY) || PairIsNew(i, records[backX][backY].*step.field)) ++count;
  }
}
