// The position score, the engine's search, and the board library's game-end tests and pair search.
#include "search.h"

#include <cassert>

#include "game_state.h"
#include "main.h"
#include "shape_score.h"
// utils holds the counters that the score runs, and its own board tests call
// the scanners here: the two units lean on each other as the layout has them.
#include "utils.h"

namespace {

[[maybe_unused]] constexpr bool IsStoneColour(Pieces colour) {
  return colour == Cross || colour == Nought;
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
      int score;
      {
        // The stone is taken back before the cut-off test, so every way out
        // leaves the board and the colour as found.
        const Pieces stone = SideToMove;
        const TrialStone trial(board, i, j);
        score = childScore(i, j, stone, alpha);
      }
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

// The value of each child of one position at the last ply. Every child is the
// position plus one stone, so the position is read once and each child is
// scored from the windows that its stone changes.
class LastPlyScorer {
 public:
  explicit LastPlyScorer(const Pieces board[][BoardSize]) : board_(board) { scorer_.Load(board); }

  // The child's value, with its stone on [i][j] of the board and SideToMove
  // already flipped: Evaluate for the colour now to move, negated.
  int operator()(int i, int j, Pieces stone) {
    assert(IsStoneColour(stone) && "the colour to move is Cross or Nought");
    // Every Evaluate clears the mask; scoring a child without it must too.
    if (!scored_) ClearHelper();
    scored_ = true;
    const Pieces toMove = SideToMove;
    const ShapeCounts mover = scorer_.CountsWithStone(i, j, stone, toMove);
    const ShapeCounts other = scorer_.CountsWithStone(i, j, stone, stone);
#ifndef NDEBUG
    // The replay must agree with a count of the child board from scratch.
    ShapeScorer fresh;
    fresh.Load(board_);
    assert(fresh.Counts(toMove) == mover && fresh.Counts(stone) == other &&
           "the incremental child counts equal a fresh count");
#endif
    return -Weigh(mover, other);
  }

 private:
  ShapeScorer scorer_;
  [[maybe_unused]] const Pieces (*board_)[BoardSize];  // read by the debug check only
  bool scored_ = false;
};

}  // namespace

int Evaluate(const Pieces board[][BoardSize], Pieces side) {
  assert(IsStoneColour(side) && "the score is taken for Cross or Nought");
  ShapeScorer scorer;
  scorer.Load(board);
  ClearHelper();
  return Weigh(scorer.Counts(side), scorer.Counts(Opponent(side)));
}

int EvaluateByCounters(const Pieces board[][BoardSize], Pieces side) {
  ClearHelper();
  // The counters of one colour never see the other's marks, so side's seven
  // and then the other's give the same figures as interleaving them.
  const ShapeCounts mine = CountShapesByCounters(board, side);
  const ShapeCounts theirs = CountShapesByCounters(board, Opponent(side));
  ClearHelper();
  return Weigh(mine, theirs);
}

int alphabeta(Pieces board[][BoardSize], int alpha, int beta, int depth, int* x, int* y) {
  if (depth <= 0) return Evaluate(board, SideToMove);
  assert(IsStoneColour(SideToMove) && "the colour to move is Cross or Nought");
  if (depth == 1) {
    LastPlyScorer childValue(board);
    return SearchEmptyCells(board, alpha, beta, x, y,
                            [&](int i, int j, Pieces stone, int) { return childValue(i, j, stone); });
  }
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

void LastPlyValues(Pieces board[][BoardSize], int values[][BoardSize], int* x, int* y) {
  assert(IsStoneColour(SideToMove) && "the colour to move is Cross or Nought");
  LastPlyScorer childValue(board);
  // Move's bounds: no score reaches them (a stone counts in one shape only),
  // so every empty cell is visited and the choice is Move's.
  SearchEmptyCells(board, SearchLowerBound, SearchUpperBound, x, y,
                   [&](int i, int j, Pieces stone, int) {
                     values[i][j] = childValue(i, j, stone);
                     return values[i][j];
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
