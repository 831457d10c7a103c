// The matcher's shape counters, the counted-stone mask, the displays and the win and open-four tests.
#include "utils.h"

#include <cassert>
#include <iostream>
#include <iterator>
#include <string>

#include "main.h"
#include "search.h"
#include "shape_tables.h"

bool Helper[BoardSize][BoardSize];

namespace {
std::uint64_t matcherCalls = 0;
}  // namespace

std::uint64_t MatcherCalls() { return matcherCalls; }

void ClearHelper() {
  for (auto& row : Helper)
    for (bool& cell : row) cell = false;
}

Pieces Opponent(Pieces colour) {
  if (colour == Empty) return Empty;
  if (colour == Nought) return Cross;
  return Nought;
}

double Evaluation(const Pieces (*)[BoardSize]) { return 0.0; }

namespace {

struct Step {
  int dx;
  int dy;
};

// The plain matcher decodes the name on every call; an unknown name stands still.
Step DecodeDirection(const std::string& direction) {
  if (direction == "right") return {1, 0};
  if (direction == "down") return {0, 1};
  if (direction == "right_down") return {1, 1};
  if (direction == "left_down") return {-1, 1};
  return {0, 0};
}

// Tries every window of one table's length with every row, in the order
// x, y, direction, row; returns how many windows matched.
template <int Rows, int Length>
int CountShape(const Pieces board[][BoardSize], Pieces side, const int (&table)[Rows][Length]) {
  static const std::string right = "right";
  static const std::string down = "down";
  static const std::string right_down = "right_down";
  static const std::string left_down = "left_down";
  constexpr int last = BoardSize - Length;  // highest start on a rising index
  constexpr int first = Length - 1;         // lowest start on a falling index
  int count = 0;
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) {
      if (x <= last)
        for (int r = 0; r < Rows; ++r) count += match(board, table[r], side, x, y, Length, right);
      if (y <= last)
        for (int r = 0; r < Rows; ++r) count += match(board, table[r], side, x, y, Length, down);
      if (x <= last && y <= last)
        for (int r = 0; r < Rows; ++r)
          count += match(board, table[r], side, x, y, Length, right_down);
      if (x >= first && y <= last)
        for (int r = 0; r < Rows; ++r)
          count += match(board, table[r], side, x, y, Length, left_down);
    }
  }
  return count;
}

}  // namespace

bool match(const Pieces board[][BoardSize], const int* pattern, Pieces side, int x, int y,
           int length, const std::string& direction) {
  ++matcherCalls;
  const Step step = DecodeDirection(direction);
  assert(IsOnBoard(x, y) && IsOnBoard(x + (length - 1) * step.dx, y + (length - 1) * step.dy) &&
         "a window lies on the board");
  for (int k = 0; k < length; ++k) {
    const Pieces cell = board[x + k * step.dx][y + k * step.dy];
    if (pattern[k] == 0) {
      if (cell != Empty) return false;
    } else if (pattern[k] == 1) {
      if (cell != side || Helper[x + k * step.dx][y + k * step.dy]) return false;
    }
  }
  // Claiming only after every cell passed keeps a failed window from leaving marks.
  for (int k = 0; k < length; ++k)
    if (pattern[k] == 1) Helper[x + k * step.dx][y + k * step.dy] = true;
  return true;
}

int CountB5(const Pieces board[][BoardSize], Pieces side) { return CountShape(board, side, B5Table); }
int CountA4(const Pieces board[][BoardSize], Pieces side) { return CountShape(board, side, A4Table); }
int CountB4(const Pieces board[][BoardSize], Pieces side) { return CountShape(board, side, B4Table); }
int CountA3(const Pieces board[][BoardSize], Pieces side) { return CountShape(board, side, A3Table); }
int CountB3(const Pieces board[][BoardSize], Pieces side) { return CountShape(board, side, B3Table); }
int CountA2(const Pieces board[][BoardSize], Pieces side) { return CountShape(board, side, A2Table); }
int CountB2(const Pieces board[][BoardSize], Pieces side) { return CountShape(board, side, B2Table); }

ShapeCounts CountShapesByCounters(const Pieces board[][BoardSize], Pieces colour) {
  // Strongest first, sharing Helper: a stone claimed by a stronger shape takes
  // part in no weaker one.
  ShapeCounts counts;
  counts.of[ShapeB5] = CountB5(board, colour);
  counts.of[ShapeA4] = CountA4(board, colour);
  counts.of[ShapeB4] = CountB4(board, colour);
  counts.of[ShapeA3] = CountA3(board, colour);
  counts.of[ShapeB3] = CountB3(board, colour);
  counts.of[ShapeA2] = CountA2(board, colour);
  counts.of[ShapeB2] = CountB2(board, colour);
  return counts;
}

namespace {

void WriteCountHeader(Pieces colour) {
  std::cout << (colour == Cross ? "X" : "O") << " B5 A4 B4 A3 B3 A2 B2" << std::endl;
}

void WriteCountLine(Pieces colour, const ShapeCounts& counts) {
  std::cout << static_cast<int>(colour) << "  ";
  for (int count : counts.of) {
    // The left flag stays on std::cout afterwards; with no width set it pads nothing.
    std::cout.setf(std::ios_base::left);
    std::cout.width(3);
    std::cout << count;
  }
  std::cout << std::endl;
}

// The picture around its two count reports and its score, whichever route
// reads them.
template <typename CountReport, typename Score>
void PrintPicture(const Pieces board[][BoardSize], CountReport countReport, Score score) {
  // One write per line: the same bytes as cell by cell, in a fraction of the calls.
  std::string line;
  for (int y = 0; y < BoardSize; ++y) {
    line += static_cast<char>('a' + y);
    line += ' ';
  }
  std::cout << line << std::endl;
  for (int x = 0; x < BoardSize; ++x) {
    line.clear();
    for (int y = 0; y < BoardSize; ++y) {
      switch (board[x][y]) {
        case Empty: line += ". "; break;
        case Cross: line += "X "; break;
        case Nought: line += "O "; break;
        default: break;
      }
    }
    std::cout << line << x << std::endl;
  }
  countReport(board, Cross);
  countReport(board, Nought);
  std::cout << score(board, SideToMove) << std::endl;
  std::cout << "side to move " << static_cast<int>(SideToMove) << std::endl;
}

}  // namespace

namespace {

// The count report of colour (Cross or Nought) from a loaded scorer, with the
// marks that the counters would leave.
void WriteCountReport(const ShapeScorer& scorer, Pieces colour) {
  WriteCountHeader(colour);
  ClearHelper();
  scorer.MarkClaimedStones(colour, Helper);
  WriteCountLine(colour, scorer.Counts(colour));
}

}  // namespace

void print_count(const Pieces board[][BoardSize], Pieces colour) {
  // The scorer holds Cross and Nought only; another value's report stays the counters'.
  if (colour != Cross && colour != Nought) {
    print_count_by_counters(board, colour);
    return;
  }
  ShapeScorer scorer;
  scorer.Load(board);
  WriteCountReport(scorer, colour);
}

void print_count_by_counters(const Pieces board[][BoardSize], Pieces colour) {
  WriteCountHeader(colour);
  ClearHelper();
  WriteCountLine(colour, CountShapesByCounters(board, colour));
}

void print_board(const Pieces board[][BoardSize]) {
  // The board is read once for both reports and the score: what print_count
  // and Evaluate would each read again.
  ShapeScorer scorer;
  scorer.Load(board);
  PrintPicture(
      board, [&scorer](const Pieces(*)[BoardSize], Pieces colour) { WriteCountReport(scorer, colour); },
      [&scorer](const Pieces(*)[BoardSize], Pieces side) {
        // As Evaluate leaves it.
        ClearHelper();
        return Weigh(scorer.Counts(side), scorer.Counts(Opponent(side)));
      });
}

void print_board_by_counters(const Pieces board[][BoardSize]) {
  PrintPicture(board, print_count_by_counters, EvaluateByCounters);
}

void PrintBoard(const Pieces board[][BoardSize]) {
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) std::cout << static_cast<int>(board[x][y]) << "    ";
    std::cout << std::endl;
  }
}

void print_is_count(bool mask[][BoardSize]) {
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) std::cout << (mask[x][y] ? "1 " : ". ");
    std::cout << std::endl;
  }
}

bool IsWin(const Pieces board[][BoardSize], Pieces colour) {
  bool mask[BoardSize][BoardSize] = {};
  int counter = 0;
  // Every cell is tried as the first stone of a run, so no run is missed
  // along the three scanned lines.
  for (int x = 0; x < BoardSize; ++x) {
    for (int y = 0; y < BoardSize; ++y) {
      counter = 0;
      if (SearchDown(board, mask, x, y, counter, colour)) return true;
      counter = 0;
      if (SearchRight(board, mask, x, y, counter, colour)) return true;
      counter = 0;
      if (SearchDownRight(board, mask, x, y, counter, colour)) return true;
    }
  }
  return false;
}

void A4Pos(const Pieces board[][BoardSize], Pieces side, int& x, int& y) {
  constexpr int length = static_cast<int>(std::size(A4Table[0]));
  // One cell tighter than CountA4: a window never reaches the far edge it runs towards.
  constexpr int last = BoardSize - length - 1;
  constexpr int first = length;
  for (int i = 0; i < BoardSize; ++i) {
    for (int j = 0; j < BoardSize; ++j) {
      if ((i <= last && match(board, A4Table[0], side, i, j, length, "right")) ||
          (j <= last && match(board, A4Table[0], side, i, j, length, "down")) ||
          (i <= last && j <= last && match(board, A4Table[0], side, i, j, length, "right_down")) ||
          (i >= first && j <= last && match(board, A4Table[0], side, i, j, length, "left_down"))) {
        x = i;
        y = j;
        return;
      }
    }
  }
}
