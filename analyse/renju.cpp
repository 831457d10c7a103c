// The renju rule for Black's moves (renju.h).
#include "renju.h"

#include <algorithm>
#include <cassert>

namespace renju {

namespace {

constexpr std::uint8_t Black = Cross;
constexpr std::uint8_t None = Empty;

// A Black stone put for the length of a judgement and taken back on every
// way out of it.
class TrialStone {
 public:
  TrialStone(std::vector<std::uint8_t>& cells, int at) : cells_(cells), at_(at) {
    assert(cells_[at_] == None);
    cells_[at_] = Black;
  }
  ~TrialStone() { cells_[at_] = None; }
  TrialStone(const TrialStone&) = delete;
  TrialStone& operator=(const TrialStone&) = delete;

 private:
  std::vector<std::uint8_t>& cells_;
  int at_;
};

// The cells as a judgement reads them, marking in reads (by index, when
// given) every cell read, so that a caller knows what the verdict rests on.
struct View {
  const std::vector<std::uint8_t>& cells;
  std::vector<bool>* reads;
  std::uint8_t operator[](int at) const {
    if (reads != nullptr) (*reads)[at] = true;
    return cells[at];
  }
};

// One line through a Black stone: the unbroken row of Black it is part of,
// the first cell that is not Black at either end of the row, and how many
// Black stones follow just past that cell when it is empty. Every cell
// where one more stone could lengthen the row is one of the two ends, so
// all a line's fours and threes are read from them.
struct LineScan {
  int run = 1;
  int end[2];     // [0] on the side of -step, [1] on the side of +step
  int beyond[2];  // Black stones just past an empty end, else 0
};

int CountBlack(const View& cells, int from, int step) {
  int n = 0;
  for (int at = from; cells[at] == Black; at += step) ++n;
  return n;
}

LineScan Scan(const View& cells, int at, int step) {
  LineScan s;
  for (int side = 0; side < 2; ++side) {
    const int dir = side == 0 ? -step : step;
    const int n = CountBlack(cells, at + dir, dir);
    s.run += n;
    s.end[side] = at + (n + 1) * dir;
    s.beyond[side] = cells[s.end[side]] == None ? CountBlack(cells, s.end[side] + dir, dir) : 0;
  }
  return s;
}

// Whether a Black stone on the end of that side makes exactly five with the row.
bool IsFivePoint(const View& cells, const LineScan& s, int side) {
  return cells[s.end[side]] == None && s.run + 1 + s.beyond[side] == 5;
}

// A straight four: a row of exactly four with a five-point at both ends
// (each end empty, and no Black stone past it to make six).
bool IsStraightFour(const View& cells, const LineScan& s) {
  return s.run == 4 && IsFivePoint(cells, s, 0) && IsFivePoint(cells, s, 1);
}

}  // namespace

Board::Board(int size)
    : size_(size), stride_(size + 2), cells_(static_cast<std::size_t>((size + 2) * (size + 2)), WallCell) {
  assert(size >= MinSize && size <= MaxSize);
  for (int d = 0; d < DirectionCount; ++d) steps_[d] = DirectionSteps[d][0] * stride_ + DirectionSteps[d][1];
  for (int x = 0; x < size_; ++x)
    for (int y = 0; y < size_; ++y) cells_[Index(x, y)] = None;
}

Verdict Board::Classify(int x, int y) { return Classify(Index(x, y), nullptr, nullptr); }

Verdict Board::Classify(int x, int y, std::vector<BoardCell>& read) {
  std::vector<bool> reads(cells_.size());
  reads[Index(x, y)] = true;
  const Verdict v = Classify(Index(x, y), nullptr, &reads);
  for (int i = 0; i < static_cast<int>(reads.size()); ++i)
    if (reads[i] && cells_[i] != WallCell) read.push_back(CellOf(i));
  return v;
}

Judgement Board::Judge(int x, int y) {
  Judgement j;
  j.verdict = Classify(Index(x, y), &j, nullptr);
  return j;
}

Verdict Board::Classify(int at, Judgement* why, std::vector<bool>* reads) {
  const View view{cells_, reads};
  if (why == nullptr) {
    // Most cells of a game have too few Black stones near them for any
    // verdict but Allowed: a five, an overline or two fours on one line
    // need four other Black stones within four cells on that line, and two
    // fours or threes on two lines need two on each (a three's and a four's
    // stones lie within four cells of the move).
    int crowded = 0, most = 0;
    for (int d = 0; d < DirectionCount; ++d) {
      int near = 0;
      for (int k = 1; k <= 4; ++k)
        for (int sign : {-1, 1}) {
          const int c = at + sign * k * steps_[d];
          if (c >= 0 && c < static_cast<int>(cells_.size()) && view[c] == Black) ++near;
        }
      crowded += near >= 2;
      most = std::max(most, near);
    }
    if (crowded < 2 && most < 4) return Verdict::Allowed;
  }
  const TrialStone stone(cells_, at);
  LineScan scans[DirectionCount];
  for (int d = 0; d < DirectionCount; ++d) scans[d] = Scan(view, at, steps_[d]);

  // The cells of the row through at on line d.
  const auto rowCells = [&](int d) {
    std::vector<BoardCell> row;
    for (int c = scans[d].end[0] + steps_[d]; c != scans[d].end[1]; c += steps_[d]) row.push_back(CellOf(c));
    return row;
  };
  // Keeps the shapes of the lines whose run is exactly length (or at least
  // it, for an overline); true when there is one.
  const auto rows = [&](Shape shape) {
    bool any = false;
    for (int d = 0; d < DirectionCount; ++d) {
      const bool match = shape == Shape::Five ? scans[d].run == 5 : scans[d].run >= 6;
      if (!match) continue;
      any = true;
      if (why == nullptr) break;
      why->lines.push_back({shape, d, rowCells(d)});
    }
    return any;
  };
  // A five wins even when the same stone makes an overline on another line,
  // or fours and threes: the game is over before any foul is judged.
  if (rows(Shape::Five)) return Verdict::Five;
  if (rows(Shape::Overline)) return Verdict::Overline;

  int fours = 0;
  bool hasFour[DirectionCount] = {};
  std::vector<Line> fourLines;
  for (int d = 0; d < DirectionCount; ++d) {
    const LineScan& s = scans[d];
    const bool ends[2] = {IsFivePoint(view, s, 0), IsFivePoint(view, s, 1)};
    if (!ends[0] && !ends[1]) continue;
    hasFour[d] = true;
    // Two five-points on one line are one four when they end the same row
    // of four (a straight four), and two fours otherwise (B_BBB_B, BB_BB_BB).
    const bool straight = IsStraightFour(view, s);
    fours += straight ? 1 : ends[0] + ends[1];
    if (why == nullptr) continue;
    if (straight) {
      fourLines.push_back({Shape::StraightFour, d, {CellOf(s.end[0]), CellOf(s.end[1])}});
    } else {
      for (int side = 0; side < 2; ++side)
        if (ends[side]) fourLines.push_back({Shape::Four, d, {CellOf(s.end[side])}});
    }
  }
  if (why != nullptr) why->lines = fourLines;
  if (fours >= 2) return Verdict::DoubleFour;

  // A three's four-points are the ends of its row where one more stone
  // makes a straight four; a line holding a four holds no three of the
  // same stones.
  int candidates[DirectionCount][2];
  int candidateCount[DirectionCount] = {};
  int linesWithCandidates = 0;
  for (int d = 0; d < DirectionCount; ++d) {
    if (hasFour[d]) continue;
    for (int side = 0; side < 2; ++side) {
      const int q = scans[d].end[side];
      if (view[q] != None) continue;
      const TrialStone next(cells_, q);
      if (IsStraightFour(view, Scan(view, at, steps_[d]))) candidates[d][candidateCount[d]++] = q;
    }
    linesWithCandidates += candidateCount[d] > 0;
  }
  if (linesWithCandidates < 2 && why == nullptr) return Verdict::Allowed;

  int threes = 0;
  for (int d = 0; d < DirectionCount; ++d) {
    if (candidateCount[d] == 0) continue;
    std::vector<BoardCell> good, foul;
    for (int i = 0; i < candidateCount[d]; ++i) {
      const int q = candidates[d][i];
      // The nested judgement is made with this stone on the board, as the
      // four-point would be played after it.
      if (IsFoul(Classify(q, nullptr, reads))) {
        foul.push_back(CellOf(q));
      } else {
        good.push_back(CellOf(q));
        if (why == nullptr) break;
      }
    }
    if (!good.empty()) ++threes;
    if (why != nullptr) {
      why->lines.push_back(good.empty() ? Line{Shape::FalseThree, d, foul} : Line{Shape::Three, d, good});
    } else if (threes >= 2) {
      break;
    }
  }
  return threes >= 2 ? Verdict::DoubleThree : Verdict::Allowed;
}

}  // namespace renju
